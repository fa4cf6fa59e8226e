// Shortcuts through the Windows shell-link service: a ShellLink object, its IPersistFile, Save.
// COM is initialised for the thread by start-up.
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <windows.h>

#include <exception>
#include <string>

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

// The file name as UTF-16 from the ANSI code page, terminator included; empty on failure.
std::wstring ToWide(const std::string& name) {
  const int units = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), units) != units) return {};
  return wide;
}

}  // namespace

std::string_view ShortcutExtension() {
  return ".lnk";
}

bool detail::WriteShortcut(std::string_view fileName, const ShortcutSpec& spec) {
  // Declared in this order so that the file interface is released first, then the link.
  ComRef<IShellLinkA> link;
  ComRef<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              link.put()))) {
    return false;
  }
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put()))) return false;

  // The setters' results are not examined: a link the service will not take fails at Save.
  // The icon is not stored: the service shows the target's own.
  link->SetPath(std::string(spec.target).c_str());
  link->SetShowCmd(SW_SHOW);
  if (spec.description) link->SetDescription(std::string(*spec.description).c_str());
  if (spec.arguments) link->SetArguments(std::string(*spec.arguments).c_str());
  if (spec.workingDirectory) link->SetWorkingDirectory(std::string(*spec.workingDirectory).c_str());

  const std::wstring wideName = ToWide(std::string(fileName));
  if (wideName.empty()) return false;
  return SUCCEEDED(file->Save(wideName.c_str(), TRUE));
}

}  // namespace quwei
