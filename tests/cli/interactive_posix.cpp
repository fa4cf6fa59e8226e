// quwei-cli with a pipe that stays open, as a person typing or a slow producer feeds it: every
// line is answered before the next one is written, whatever it gathers from a pipe kept full.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};

Child Start(const char* mode) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    if (mode == nullptr) {
      execl(QUWEI_CLI_PATH, QUWEI_CLI_PATH, static_cast<char*>(nullptr));
    } else {
      execl(QUWEI_CLI_PATH, QUWEI_CLI_PATH, mode, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  return {pid, toChild[1], fromChild[0]};
}

// What comes out within 20 s, up to and with `expected`'s length.
std::string Answer(int fd, std::size_t length) {
  std::string got;
  while (got.size() < length) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(QuweiCli, AnswersEachLineAsItComes) {
  struct Case {
    const char* mode;
    std::string line, answer;
  };
  const Case cases[] = {
      {nullptr, "啊\n", "啊(1601) \n"},
      {"--gbk", "\xB0\xA1\n", "\xB0\xA1(1601)  "},
  };
  for (const Case& c : cases) {
    const Child child = Start(c.mode);
    ASSERT_GT(child.pid, 0);
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(write(child.in, c.line.data(), c.line.size()), static_cast<ssize_t>(c.line.size()));
      EXPECT_EQ(Answer(child.out, c.answer.size()), c.answer)
          << (c.mode ? c.mode : "UTF-8") << ", line " << round;
    }
    close(child.in);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
