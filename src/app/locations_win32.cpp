#include "app/locations.h"

namespace quwei::app {

// The Windows program is portable wherever it lies: its files beside the executable, the link
// through the current directory.
ProgramFiles ProgramFilesFor(std::string_view programDirectory) {
  ProgramFiles files;
  files.historyFolder = std::string(programDirectory);
  files.shortcutFolder = std::string();
  return files;
}

os::FileError MakeFolder(const std::string&) {
  return os::FileError::kNone;
}

}  // namespace quwei::app
