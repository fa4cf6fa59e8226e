#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/open_document.h"

extern char** environ;

namespace quwei::os {
namespace {

constexpr std::string_view kOpener = "xdg-open";

// The places execvp would try, worked out before the fork: between fork and exec only
// async-signal-safe calls may run, and execvp is not one.
std::vector<std::string> OpenerCandidates() {
  std::vector<std::string> candidates;
  const char* search = getenv("PATH");
  const std::string_view dirs = search ? search : "/usr/local/bin:/usr/bin:/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    std::string dir(dirs.substr(from, to - from));
    if (dir.empty()) dir = ".";
    candidates.push_back(dir + "/" + std::string(kOpener));
    if (to == dirs.size()) break;
    from = to + 1;
  }
  return candidates;
}

// Runs in the opener's process: async-signal-safe calls only.
[[noreturn]] void StartOpener(char* const* argv, const std::vector<const char*>& programs,
                              int maxFd) {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(127);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (close_range(3, ~0u, 0) != 0) {
    for (int fd = 3; fd < maxFd; ++fd) close(fd);
  }

  for (const char* program : programs) execve(program, argv, environ);
  _exit(127);
}

// Runs in the grandchild, which init (or the session's subreaper) reaps: starts the opener, waits
// for it, and writes its exit status (a byte; 255 for a signal) to `report`. Async-signal-safe
// calls only.
[[noreturn]] void Watch(char* const* argv, const std::vector<const char*>& programs, int maxFd,
                        int report) {
  setsid();  // no controlling terminal, and no signals from the one the tool was started from

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &byDefault, nullptr);  // ignored ones survive exec

  // It may outlive the tool by far: it keeps none of the tool's files (an open file would keep
  // its lock with it), only the pipe.
  const bool closed = (report <= 3 || close_range(3, static_cast<unsigned>(report) - 1, 0) == 0) &&
                      close_range(static_cast<unsigned>(report) + 1, ~0u, 0) == 0;
  for (int fd = 3; !closed && fd < maxFd; ++fd) {
    if (fd != report) close(fd);
  }

  const pid_t opener = _Fork();
  if (opener < 0) _exit(0);
  if (opener == 0) StartOpener(argv, programs, maxFd);
  // The tool may have stopped listening long ago: a closed pipe must not kill this process.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  int status = 0;
  while (waitpid(opener, &status, 0) < 0) {
    if (errno != EINTR) _exit(0);
  }
  const unsigned char code = WIFEXITED(status) ? static_cast<unsigned char>(WEXITSTATUS(status))
                                               : static_cast<unsigned char>(255);
  while (write(report, &code, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// The opener's status from `report`, waited for at most `milliseconds`; -1 if none came, -2 if
// the watcher ended without one.
int ReadStatus(int report, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd ready = {report, POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    unsigned char code = 0;
    ssize_t got;
    do {
      got = read(report, &code, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? code : -2;
  }
}

// 3: no tool found for the file; 4: the action failed; 127: no xdg-open to start.
Opened FromStatus(int status) {
  if (status == 3 || status == 4 || status == 127) return Opened::kNoOpener;
  return status <= 0 ? Opened::kYes : Opened::kFailed;
}

// The read end of the watcher's pipe, kept while the opener runs.
class PipeAnswer final : public OpenerAnswer {
 public:
  explicit PipeAnswer(int report) : report_(report) {}
  ~PipeAnswer() override { close(report_); }
  PipeAnswer(const PipeAnswer&) = delete;
  PipeAnswer& operator=(const PipeAnswer&) = delete;

  std::optional<Opened> Ask() override {
    if (!answer_) {
      const int status = ReadStatus(report_, 0);
      if (status == -1) return std::nullopt;
      answer_ = FromStatus(status == -2 ? 0 : status);
    }
    return answer_;
  }

 private:
  int report_;
  std::optional<Opened> answer_;
};

}  // namespace

Opened OpenDocument(Utf8PathView path, std::shared_ptr<OpenerAnswer>* later) {
  // A relative path that starts with '-' would be read as an option.
  std::string target =
      path.view().starts_with('-') ? JoinText({"./", path.view()}) : std::string(path.view());
  std::string name(kOpener);
  char* argv[] = {name.data(), target.data(), nullptr};

  const std::vector<std::string> candidates = OpenerCandidates();
  std::vector<const char*> programs;
  for (const std::string& c : candidates) programs.push_back(c.c_str());
  const long openMax = sysconf(_SC_OPEN_MAX);
  const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return Opened::kFailed;
  // Fork twice: the middle process ends at once and is reaped here, so the watcher is handed to
  // init (or the session's subreaper), which reaps it; the watcher reaps the opener. No SIGCHLD
  // handler, and no wait here beyond the pipe's.
  const pid_t middle = fork();
  if (middle < 0) {
    close(ends[0]);
    close(ends[1]);
    return Opened::kFailed;
  }
  if (middle == 0) {
    const pid_t watcher = _Fork();  // no atfork handlers: this process may only make safe calls
    if (watcher == 0) {
      close(ends[0]);
      Watch(argv, programs, maxFd, ends[1]);
    }
    _exit(0);
  }
  close(ends[1]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  const int status = ReadStatus(ends[0], kOpenerWaitMilliseconds);
  if (status == -1 && later) {
    *later = std::make_shared<PipeAnswer>(ends[0]);
    return Opened::kYes;
  }
  close(ends[0]);
  return FromStatus(status == -2 ? 0 : status);
}

}  // namespace quwei::os
