// Shortcuts through the Windows shell-link service: a ShellLink object, its IPersistFile, Save.
// COM is initialised for the thread by start-up.
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "os/wide_path_win32.h"
#include "shell/shortcut.h"
#include "shell/shortcut_platform.h"

namespace quwei::shell {
namespace {

// Owns one COM interface pointer and releases it when it goes out of scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* operator->() const { return p_; }
  void** put() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace

std::string_view ShortcutExtension() {
  return ".lnk";
}

lookup::FailureReason detail::WriteShortcut(lookup::Utf8PathView fileName,
                                            const ShortcutSpec& shortcut) {
  // The paths in the service's UTF-16 first: they are UTF-8 and reach the link whole, whatever
  // the ANSI code page.
  const std::wstring name = os::WidePath(ShortcutFileName(fileName).view());
  if (name.empty()) return lookup::FailureReason::kFailed;
  const std::wstring target = os::WidePath(shortcut.target.view());

  // Declared in this order so that the file interface is released first, then the link.
  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.put()))) {
    return lookup::FailureReason::kFailed;
  }
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put())))
    return lookup::FailureReason::kFailed;

  // The setters' results are not examined: a link the service will not take fails at Save.
  // The icon is not stored: the service shows the target's own.
  link->SetPath(target.c_str());
  link->SetShowCmd(SW_SHOW);
  const HRESULT saved = file->Save(name.c_str(), TRUE);
  if (SUCCEEDED(saved)) return lookup::FailureReason::kNone;
  switch (HRESULT_CODE(saved)) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // a folder on the way is a file
    case ERROR_DIRECTORY:
      return lookup::FailureReason::kFolderMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      return lookup::FailureReason::kFolderNotWritable;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return lookup::FailureReason::kDiskFull;
    default:
      return lookup::FailureReason::kFailed;
  }
}

}  // namespace quwei::shell
