#include <windows.h>

#include <algorithm>

#include "os/file.h"
#include "os/wide_path_win32.h"

namespace quwei::os {
namespace {

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMaxTransfer = 1u << 30;

}  // namespace

bool SystemFile::OpenForUpdate(const std::string& path) {
  Close();
  // The path is UTF-8; the W call reaches every name, not only those of the ANSI code page.
  const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // A device or a pipe of that name would take bytes that can never be moved back.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  Track();
  return true;
}

bool SystemFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN) != FALSE;
}

bool SystemFile::Position(std::int64_t& offset) {
  if (!IsOpen()) return false;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(Handle(handle_), zero, &at, FILE_CURRENT)) return false;
  offset = at.QuadPart;
  return true;
}

bool SystemFile::Length(std::int64_t& length) {
  if (!IsOpen()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle_), &size)) return false;
  length = size.QuadPart;
  return true;
}

bool SystemFile::Read(char* buffer, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const DWORD ask = static_cast<DWORD>(std::min(size, kMaxTransfer));
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), buffer, ask, &got, nullptr) || got == 0) return false;
    buffer += got;
    size -= got;
  }
  return true;
}

bool SystemFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const DWORD ask = static_cast<DWORD>(std::min(size, kMaxTransfer));
    DWORD put = 0;
    // On a disk file WriteFile either writes everything or fails; fewer bytes is a failure.
    if (!WriteFile(Handle(handle_), data, ask, &put, nullptr) || put != ask) return false;
    data += put;
    size -= put;
  }
  return true;
}

bool SystemFile::SetLength(std::int64_t length) {
  return Seek(length) && SetEndOfFile(Handle(handle_)) != FALSE;
}

bool SystemFile::Flush() {
  return IsOpen() && FlushFileBuffers(Handle(handle_)) != FALSE;
}

void SystemFile::Close() {
  if (!IsOpen()) return;
  Untrack();
  CloseHandle(Handle(handle_));
  handle_ = kClosed;
}

}  // namespace quwei::os
