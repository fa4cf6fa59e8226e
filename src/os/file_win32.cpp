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

// Every file of the program is opened here, and only here. The path is UTF-8; the W call reaches
// every name, not only those of the ANSI code page.
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD sharing, DWORD disposition) {
  return CreateFileW(WidePath(path).c_str(), access, sharing, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool SystemFile::OpenForUpdate(const std::string& path) {
  return Open(path, Opening::kUpdate);
}

bool SystemFile::Open(const std::string& path, Opening how, bool* missing) {
  Close();
  if (missing) *missing = false;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_ALWAYS;
  if (how == Opening::kExisting) disposition = OPEN_EXISTING;
  if (how == Opening::kReplace) disposition = CREATE_ALWAYS;
  if (how != Opening::kUpdate) {
    // The files opened other than for update are the program's own (the journal): they may be
    // deleted through the handle, and others may delete them meanwhile.
    access |= DELETE;
    sharing |= FILE_SHARE_DELETE;
  }
  const HANDLE h = OpenHandle(path, access, sharing, disposition);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (missing) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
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

bool SystemFile::Lock() {
  if (!IsOpen()) return false;
  // The whole range a file can have; the handle is synchronous, so this waits for the lock.
  OVERLAPPED at = {};
  locked_ =
      LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) != FALSE;
  return locked_;
}

bool SystemFile::Remove() {
  // By the handle, so that no path has to be converted again: the name goes at the close.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return IsOpen() && SetFileInformationByHandle(Handle(handle_), FileDispositionInfo, &disposition,
                                                sizeof disposition) != FALSE;
}

void SystemFile::Close() {
  if (!IsOpen()) return;
  Untrack();
  if (locked_) {
    // Closing the handle would release the lock too, but only at some later moment.
    OVERLAPPED at = {};
    UnlockFileEx(Handle(handle_), 0, MAXDWORD, MAXDWORD, &at);
    locked_ = false;
  }
  CloseHandle(Handle(handle_));
  handle_ = kClosed;
}

std::string HiddenFileName(std::string_view name) {
  return std::string(name);
}

std::unique_ptr<File> SystemFileSystem::Open(const std::string& path, Opening how, bool* missing) {
  auto file = std::make_unique<SystemFile>();
  if (!file->Open(path, how, missing)) return nullptr;
  return file;
}

bool SystemFileSystem::FlushFolder(const std::string&) {
  return true;
}

}  // namespace quwei::os
