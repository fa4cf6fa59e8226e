// Other programs as a test starts them on a POSIX system: a shell command's output, and a
// process with an environment of its own whose end the test waits for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/wait_for.h"

extern char** environ;

namespace quwei::testing {

// What `command` writes to its standard output, run by the shell.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// Environment variables to set (a value) or to remove (nothing) for a started program.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A process started with the test's environment and `changes`; its standard output and error
// go to `log` (appended), or where the test's go when there is none. Found on PATH when
// `argv[0]` holds no slash. Asked to end when it goes (so that a server removes its socket and
// lock file), and killed if it does not.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
          const std::filesystem::path& log = {}, const std::filesystem::path& cwd = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      bool changed = false;
      for (const auto& [name, value] : changes) changed |= entry.rfind(name + "=", 0) == 0;
      if (!changed) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
      if (value) env.push_back(name + "=" + *value);
    }
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ <= 0 || exit_) return;
    kill(pid_, SIGTERM);
    if (!ExitCode(std::chrono::seconds(2))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The exit code (128 + the signal for a process a signal ended), once it has ended within
  // `limit`.
  std::optional<int> ExitCode(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    WaitFor(
        [&] {
          int status;
          if (!exit_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return exit_.has_value();
        },
        limit);
    return exit_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

}  // namespace quwei::testing
