// The set of open SystemFiles. The program has one thread, and a handler keeps at most a file or
// two open, so a plain vector serves.
#include <algorithm>
#include <vector>

#include "os/file.h"

namespace quwei::os {
namespace {

std::vector<SystemFile*>& OpenFiles() {
  static std::vector<SystemFile*> files;
  return files;
}

}  // namespace

void SystemFile::Track() {
  OpenFiles().push_back(this);
}

void SystemFile::Untrack() {
  std::erase(OpenFiles(), this);
}

void CloseAllOpenFiles() {
  // Close() takes each file off the list; a failure to close one does not stop the next.
  while (!OpenFiles().empty()) OpenFiles().back()->Close();
}

}  // namespace quwei::os
