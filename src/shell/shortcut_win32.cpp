// Shortcuts through the Windows shell-link service: a ShellLink object, its IPersistFile, Save.
// COM is initialised for the thread by start-up.
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <windows.h>

#include <exception>
#include <string>

#include "os/codepage.h"
#include "os/wide_path_win32.h"
#include "shell/shortcut.h"
#include "shell/shortcut_platform.h"

namespace quwei {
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

// Description and arguments are GBK texts: UTF-16 from code page 936, never the system's own.
std::wstring WideText(std::string_view gbk) {
  const std::u16string wide = Utf16FromGbk(gbk);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::string_view ShortcutExtension() {
  return ".lnk";
}

bool detail::WriteShortcut(std::string_view fileName, const ShortcutSpec& spec) {
  // Declared in this order so that the file interface is released first, then the link.
  // The W interface: the paths are UTF-8 and reach the link whole, whatever the ANSI code page.
  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.put()))) {
    return false;
  }
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put()))) return false;

  // The setters' results are not examined: a link the service will not take fails at Save.
  // The icon is not stored: the service shows the target's own.
  link->SetPath(os::WidePath(spec.target).c_str());
  link->SetShowCmd(SW_SHOW);
  if (spec.description) link->SetDescription(WideText(*spec.description).c_str());
  if (spec.arguments) link->SetArguments(WideText(*spec.arguments).c_str());
  if (spec.workingDirectory)
    link->SetWorkingDirectory(os::WidePath(*spec.workingDirectory).c_str());

  const std::wstring wideName = os::WidePath(ShortcutFileName(fileName));
  if (wideName.empty()) return false;
  return SUCCEEDED(file->Save(wideName.c_str(), TRUE));
}

}  // namespace quwei
