#include "os/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quwei::os {

lookup::Utf8Path ModuleFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size())
      return lookup::Utf8Path(std::string(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() {
  return '/';
}

bool ChangeDirectory(lookup::Utf8PathView directory) {
  const std::string terminated(directory.view());
  return chdir(terminated.c_str()) == 0;
}

void InitializeCom() {}
void UninitializeCom() {}

void ExitProcessNow(int exitCode) {
  // At once, as the Windows program does: no destructors, no atexit handlers, no window closes.
  std::fflush(nullptr);
  _exit(exitCode);
}

}  // namespace quwei::os
