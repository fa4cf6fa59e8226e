#include "os/process.h"

#include <windows.h>
#include <ole2.h>

// <windows.h> maps SetCurrentDirectory to SetCurrentDirectoryA; ours is os::SetCurrentDirectory.
#undef SetCurrentDirectory

#include <string>

namespace quwei::os {

GbkText ModuleFileName() {
  char buffer[MAX_PATH];  // 260 bytes, terminator included
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0) return {};
  return GbkText(buffer, n < sizeof buffer ? n : sizeof buffer - 1);
}

char PathSeparator() { return '\\'; }

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

bool SetCurrentDirectory(std::string_view directory) {
  const std::string terminated(directory);
  return SetCurrentDirectoryA(terminated.c_str()) != FALSE;
}

void InitializeCom() { OleInitialize(nullptr); }
void UninitializeCom() { OleUninitialize(); }

void ExitProcessNow(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace quwei::os
