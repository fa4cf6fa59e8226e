#include "app/locations.h"

namespace quwei::app {

// The Windows program is portable wherever it lies: its files beside the executable, the link
// through the current directory.
ProgramFiles ProgramFilesFor(std::string_view programDirectory) {
  ProgramFiles files;
  files.historyFolder = Utf8Path(Utf8PathView(programDirectory));
  files.shortcutFolder = Utf8Path();
  return files;
}

os::FileError MakeFolder(Utf8PathView) {
  return os::FileError::kNone;
}

}  // namespace quwei::app
