#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdint>

#include "os/open_document.h"
#include "os/wide_path_win32.h"

namespace quwei::os {

Opened OpenDocument(Utf8PathView path, std::shared_ptr<OpenerAnswer>*) {
  // ShellExecuteW answers once the request is taken: there is never an answer to come.
  // No owner window. A value above 32 is success; at or below it no application took the file
  // (SE_ERR_NOASSOC and its kin), and the desktop has shown nothing of its own.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", WidePath(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<std::intptr_t>(result) > 32 ? Opened::kYes : Opened::kNoOpener;
}

}  // namespace quwei::os
