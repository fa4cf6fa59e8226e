#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs in the grandchild: async-signal-safe calls only.
[[noreturn]] void StartOpener(char* const* argv, const std::vector<const char*>& programs,
                              int maxFd) {
  setsid();  // no controlling terminal, and no signals from the one the tool was started from

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &byDefault, nullptr);  // ignored ones survive exec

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

}  // namespace

void OpenDocument(const std::string& path) {
  // A relative path that starts with '-' would be read as an option.
  std::string target = !path.empty() && path[0] == '-' ? "./" + path : path;
  std::string name(kOpener);
  char* argv[] = {name.data(), target.data(), nullptr};

  const std::vector<std::string> candidates = OpenerCandidates();
  std::vector<const char*> programs;
  for (const std::string& c : candidates) programs.push_back(c.c_str());
  const long openMax = sysconf(_SC_OPEN_MAX);
  const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

  // Fork twice: the middle process ends at once and is reaped here, so the opener is handed to
  // init (or the session's subreaper), which reaps it. No SIGCHLD handler, no wait for the opener.
  const pid_t middle = fork();
  if (middle < 0) return;
  if (middle == 0) {
    const pid_t opener = _Fork();  // no atfork handlers: this process may only make safe calls
    if (opener == 0) StartOpener(argv, programs, maxFd);
    _exit(0);
  }
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quwei::os
