#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "os/open_document.h"
#include "os/wide_path_win32.h"

namespace quwei::os {

void OpenDocument(const std::string& path) {
  // No owner window; the result is not looked at, whatever the shell shows is all there is.
  ShellExecuteW(nullptr, L"open", WidePath(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace quwei::os
