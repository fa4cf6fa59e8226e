/*
 * Runs the built program as a child process and gathers what it did. Descriptors 1 and 2 go to
 * files, and input comes from a file or from a pipe that this process feeds while the program
 * runs. With a pipe the order matters: spawn, close the read end, write, sample the memory peak,
 * close the write end, and only then wait.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "cli/run_cli.h"

extern char** environ;

namespace quwei::cli::test {
namespace {

// For a line "VmHWM:    5120 kB" substr(6) drops the label, and stol skips the blanks, reads 5120
// and stops at the unit. Nothing is returned when no line has the label.
std::optional<long> HighWaterKib(pid_t pid) {
  std::istringstream status(ReadFileBytes("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace

CliRun RunCli(const CliCall& call) {
  // A program that stops reading early must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const RunFiles files = NewRunFiles(call);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (call.inputFromFile) {
    WriteFileBytes(files.in, call.input);
    posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
  } else {
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // A write end left open in the program would keep its own input from ever ending.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  }
  if (call.closedOutput) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);

  std::vector<std::string> args = call.args;
  args.insert(args.begin(), QUWEI_CLI_PATH);
  // These pointers reach into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, QUWEI_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  CliRun run;
  if (!call.inputFromFile) {
    // With this read end open, writes after the program's exit would fill the pipe and block
    // instead of failing.
    close(pipeFds[0]);
    const auto feed = [&](const std::string& bytes) {
      std::size_t at = 0;
      const std::size_t piece = call.writePiece == 0 ? bytes.size() : call.writePiece;
      while (at < bytes.size()) {
        const ssize_t n = write(pipeFds[1], bytes.data() + at, std::min(piece, bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the program has stopped reading
        at += static_cast<std::size_t>(n);
      }
      return true;
    };
    if (spawned == 0 && feed(call.input) && call.morePieces) {
      std::string more;
      while (call.morePieces(more) && feed(more)) {
      }
    }
    // The program has taken all but the last pipe-full by now, and still runs: its own memory
    // high-water mark (not that of its start, which shares this process's pages) can be read.
    if (spawned == 0) run.peakKib = HighWaterKib(pid);
    // This ends the program's input; waiting first would hang on a program that reads to the end.
    close(pipeFds[1]);
  }
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by signal 11 gives 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  CollectRunFiles(call, files, run);
  return run;
}

std::string FixturePath(const std::string& name) {
  return std::string(QUWEI_CLI_FIXTURES) + "/" + name;
}

std::optional<std::string> FullDevice() {
  if (access("/dev/full", W_OK) == 0) return std::string("/dev/full");
  return std::nullopt;
}

std::string NullDevice() {
  return "/dev/null";
}

}  // namespace quwei::cli::test
