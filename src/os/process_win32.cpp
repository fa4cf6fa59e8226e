#include "os/process.h"

#include <ole2.h>
#include <windows.h>

#include <string>

#include "os/wide_path_win32.h"

namespace quwei::os {

lookup::Utf8Path ModuleFileName() {
  // The W call, so that a folder named in any script comes back whole; and with room to grow,
  // since a long-path folder is no reason to run from the wrong place.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size())
      return lookup::Utf8Path(Utf8FromWide(std::wstring_view(buffer.data(), n)));
    if (buffer.size() >= 32768) return {};  // no Windows path is longer
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() {
  return '\\';
}

bool ChangeDirectory(lookup::Utf8PathView directory) {
  return SetCurrentDirectoryW(WidePath(directory.view()).c_str()) != FALSE;
}

void InitializeCom() {
  OleInitialize(nullptr);
}
void UninitializeCom() {
  OleUninitialize();
}

void ExitProcessNow(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace quwei::os
