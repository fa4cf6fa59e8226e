// The program's own path, cut into its directory and file name, and the directory start-up makes
// current. Depends on lookup/path.h only.
#pragma once

#include "lookup/path.h"

namespace quwei::ui {

// The program directory and the executable file name: `path` cut at its last separator. The path
// is UTF-8, where no byte of a multi-byte character is a separator, so a byte search is exact.
struct ModulePath {
  Utf8Path directory;
  Utf8Path fileName;
};
ModulePath SplitModulePath(Utf8PathView path, char separator);

// The directory to make current for a program directory: the directory itself, except for the
// root folder of a drive ("C:", which alone would select that drive's current folder) and the
// POSIX root (the empty text), where the root folder itself is meant.
Utf8Path CurrentDirectoryFor(Utf8PathView programDirectory, char separator);

}  // namespace quwei::ui
