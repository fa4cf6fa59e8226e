#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
HANDLE OpenHandle(Utf8PathView path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  return CreateFileW(WidePath(path).c_str(), access, sharing, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

FileError FromLastError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileError::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return FileError::kMissing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::kExists;
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_DIRECTORY:
      return FileError::kNotRegular;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileError::kDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::kNoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileError::kBusy;
    default:
      return FileError::kOther;
  }
}

void Tell(FileError* error, FileError what) {
  if (error) *error = what;
}

}  // namespace

bool SystemFile::Failed() {
  error_ = FromLastError(GetLastError());
  if (error_ == FileError::kNone) error_ = FileError::kOther;
  return false;
}

bool SystemFile::Open(Utf8PathView path, Opening how, FileError* error) {
  Close();
  Tell(error, FileError::kNone);
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_ALWAYS;
  DWORD flags = 0;
  if (how == Opening::kExisting || how == Opening::kOwnExisting) disposition = OPEN_EXISTING;
  if (how == Opening::kCreateNew) disposition = CREATE_NEW;
  if (how == Opening::kCreateNew || how == Opening::kOwnExisting) {
    // The program's own files (the journal): never through a link, deletable through the
    // handle, and others may delete them meanwhile.
    access |= DELETE;
    sharing |= FILE_SHARE_DELETE;
    flags = FILE_FLAG_OPEN_REPARSE_POINT;
  }
  const HANDLE h = OpenHandle(path, access, sharing, disposition, flags);
  if (h == INVALID_HANDLE_VALUE) {
    FileError why = FromLastError(GetLastError());
    // A folder of that name answers "access denied".
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (why == FileError::kDenied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      why = FileError::kNotRegular;
    }
    Tell(error, why);
    return false;
  }
  // A device or a pipe of that name would take bytes that could never be read back; a link opened
  // as itself is no file to write.
  BY_HANDLE_FILE_INFORMATION info;
  FileError wrong = FileError::kNone;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    wrong = FileError::kNotRegular;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    wrong = FileError::kLink;
  }
  if (wrong != FileError::kNone) {
    CloseHandle(h);
    Tell(error, wrong);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  error_ = FileError::kNone;
  Track();
  return true;
}

bool SystemFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN) != FALSE || Failed();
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
    if (!ReadFile(Handle(handle_), buffer, ask, &got, nullptr)) return Failed();
    if (got == 0) {
      error_ = FileError::kOther;
      return false;
    }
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
    if (!WriteFile(Handle(handle_), data, ask, &put, nullptr)) return Failed();
    if (put != ask) {
      error_ = FileError::kNoSpace;
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

bool SystemFile::SetLength(std::int64_t length) {
  return Seek(length) && (SetEndOfFile(Handle(handle_)) != FALSE || Failed());
}

bool SystemFile::Flush() {
  return IsOpen() && (FlushFileBuffers(Handle(handle_)) != FALSE || Failed());
}

namespace {

// A wait for a lock in the system's queue, done by a thread of its own so that it can be given
// up on: the thread blocks in LockFileEx on a duplicate of the handle (the lock belongs to the
// file object, which both share; Wine has no overlapped lock waits), and whoever waits for it
// waits no longer than the limit. A lock granted after that is let go of at once.
struct LockWait {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool abandoned = false;
  DWORD error = ERROR_SUCCESS;
};

void WaitForLock(const std::shared_ptr<LockWait>& wait, HANDLE through) {
  OVERLAPPED at = {};
  const BOOL locked = LockFileEx(through, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
  const DWORD error = locked ? ERROR_SUCCESS : GetLastError();
  bool abandoned;
  {
    const std::lock_guard<std::mutex> hold(wait->mutex);
    abandoned = wait->abandoned;
    wait->done = true;
    wait->error = error;
  }
  wait->changed.notify_all();
  if (!abandoned && locked) return;  // the file keeps the handle until its unlock
  if (locked) {
    OVERLAPPED whole = {};
    UnlockFileEx(through, 0, MAXDWORD, MAXDWORD, &whole);
  }
  CloseHandle(through);
}

}  // namespace

bool SystemFile::Lock() {
  if (!IsOpen()) return false;
  // The whole range a file can have.
  OVERLAPPED at = {};
  if (LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                 MAXDWORD, &at)) {
    locked_ = true;
    return true;
  }
  const DWORD why = GetLastError();
  if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
    error_ = FromLastError(why);
    return false;
  }
  HANDLE through = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), Handle(handle_), GetCurrentProcess(), &through, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    return Failed();
  }
  const auto wait = std::make_shared<LockWait>();
  try {
    std::thread(WaitForLock, wait, through).detach();
  } catch (const std::system_error&) {
    CloseHandle(through);
    error_ = FileError::kOther;
    return false;
  }
  std::unique_lock<std::mutex> hold(wait->mutex);
  if (!wait->changed.wait_for(hold, std::chrono::milliseconds(kLockWaitMilliseconds),
                              [&] { return wait->done; })) {
    wait->abandoned = true;
    error_ = FileError::kBusy;
    return false;
  }
  if (wait->error != ERROR_SUCCESS) {
    error_ = FromLastError(wait->error);
    if (error_ == FileError::kNone) error_ = FileError::kOther;
    return false;
  }
  locked_ = true;
  lockedThrough_ = reinterpret_cast<std::intptr_t>(through);
  return true;
}

bool SystemFile::Reserve(std::int64_t length) {
  std::int64_t now = 0;
  if (!Length(now)) return false;
  if (length <= now) return true;
  FILE_ALLOCATION_INFO allocation = {};
  allocation.AllocationSize.QuadPart = length;
  if (!SetFileInformationByHandle(Handle(handle_), FileAllocationInfo, &allocation,
                                  sizeof allocation)) {
    const DWORD why = GetLastError();
    error_ = why == ERROR_INVALID_PARAMETER || why == ERROR_NOT_SUPPORTED ||
                     why == ERROR_INVALID_FUNCTION || why == ERROR_CALL_NOT_IMPLEMENTED
                 ? FileError::kUnsupported
                 : FromLastError(why);
    if (error_ == FileError::kNone) error_ = FileError::kOther;
    return false;
  }
  if (!SetLength(length)) {
    const FileError why = error_;
    allocation.AllocationSize.QuadPart = now;  // the room back
    SetFileInformationByHandle(Handle(handle_), FileAllocationInfo, &allocation, sizeof allocation);
    error_ = why;
    return false;
  }
  return true;
}

bool SystemFile::Remove() {
  // By the handle, so that no path has to be converted again: the name goes at the close.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return IsOpen() && (SetFileInformationByHandle(Handle(handle_), FileDispositionInfo, &disposition,
                                                 sizeof disposition) != FALSE ||
                      Failed());
}

bool SystemFile::Stamp(FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!IsOpen()) return false;
  if (!GetFileInformationByHandle(Handle(handle_), &info)) return Failed();
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  stamp.modified =
      static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                info.ftLastWriteTime.dwLowDateTime);
  return true;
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
  if (lockedThrough_ != kClosed) {
    CloseHandle(Handle(lockedThrough_));
    lockedThrough_ = kClosed;
  }
  CloseHandle(Handle(handle_));
  handle_ = kClosed;
}

std::string HiddenFileName(std::string_view name) {
  return std::string(name);
}

std::unique_ptr<File> SystemFileSystem::Open(Utf8PathView path, Opening how, FileError* error) {
  auto file = std::make_unique<SystemFile>();
  if (!file->Open(path, how, error)) return nullptr;
  return file;
}

bool SystemFileSystem::FlushFolder(Utf8PathView) {
  return true;
}

bool SystemFileSystem::RemoveName(Utf8PathView path, FileError* error) {
  Tell(error, FileError::kNone);
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Tell(error, FromLastError(GetLastError()));
    return false;
  }
  // A link to a folder is removed as a folder, and the link itself goes, never what it names.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (RemoveDirectoryW(wide.c_str())) return true;
  } else {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    if (DeleteFileW(wide.c_str())) return true;
  }
  Tell(error, FromLastError(GetLastError()));
  return false;
}

bool SystemFileSystem::Rename(Utf8PathView from, Utf8PathView to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) != FALSE;
}

bool SystemFileSystem::FolderExists(Utf8PathView folder) {
  const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemFileSystem::FreeSpace(Utf8PathView folder, std::int64_t& bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(WidePath(JoinText({folder.view(), "\\"})).c_str(), &available, nullptr,
                           nullptr)) {
    return false;
  }
  bytes = static_cast<std::int64_t>(available.QuadPart);
  return true;
}

Utf8Path SystemFileSystem::StateFolder(bool make) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !local[0]) return {};
  const std::wstring folder = std::wstring(local) + L"\\quwei";
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Utf8Path(Utf8FromWide(folder)) : Utf8Path();
  }
  if (!make || !CreateDirectoryW(folder.c_str(), nullptr)) return {};
  return Utf8Path(Utf8FromWide(folder));
}

Utf8Path SystemFileSystem::FullPath(Utf8PathView path) {
  const std::wstring wide = WidePath(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Utf8Path(path);
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return Utf8Path(path);
  full.resize(got);
  return Utf8Path(Utf8FromWide(full));
}

}  // namespace quwei::os
