#include "app/locations.h"

namespace quwei::app {

// The Windows program is portable wherever it lies: its files beside the executable, the link
// through the current directory.
ProgramFiles ProgramFilesFor(Utf8PathView programDirectory) {
  ProgramFiles files;
  files.historyFolder = Utf8Path(programDirectory);
  files.shortcutFolder = Utf8Path();
  return files;
}

os::FileError MakeFolder(Utf8PathView) {
  return os::FileError::kNone;
}

}  // namespace quwei::app
