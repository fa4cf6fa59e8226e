// Handing a document to the desktop, to be opened with the application associated with it.
#pragma once

#include <string>

namespace quwei::os {

// Asks the desktop to open `path` (UTF-8) and returns at once, reporting nothing: whether the file
// exists, whether an application takes it and whatever that application does are the desktop's
// affair. Windows: ShellExecuteW, verb "open", no parameters, no directory, SW_SHOWNORMAL.
// Elsewhere: `xdg-open path`, found on PATH and started without a shell (no character of the
// path is interpreted), in a session of its own with its standard streams on /dev/null, not
// waited for; it is not left a child of this process, so no zombie remains.
void OpenDocument(const std::string& path);

}  // namespace quwei::os
