#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/file.h"
#include "os/write.h"

namespace quwei::os {
namespace {

static_assert(sizeof(off_t) == 8, "files of 2 GiB and more need a 64-bit off_t");

// After this many bytes written the disk is asked to start taking them, so that it works while
// the writes go on and Flush has little left to wait for.
constexpr std::int64_t kWritebackBytes = 8 << 20;

int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

FileError FromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::kNone;
    case ENOENT:
    case ENOTDIR:
      return FileError::kMissing;
    case EEXIST:
      return FileError::kExists;
    case ELOOP:
      return FileError::kLink;
    case EISDIR:
    case ENXIO:
    case ENOTEMPTY:
      return FileError::kNotRegular;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return FileError::kDenied;
    case ENOSPC:
    case EDQUOT:
      return FileError::kNoSpace;
    case EAGAIN:
      return FileError::kBusy;
    default:
      return FileError::kOther;
  }
}

namespace {

void Tell(FileError* error, FileError what) {
  if (error) *error = what;
}

}  // namespace

bool SystemFile::Failed() {
  error_ = FromErrno(errno);
  if (error_ == FileError::kNone) error_ = FileError::kOther;
  return false;
}

bool SystemFile::Open(Utf8PathView path, Opening how, FileError* error) {
  Close();
  Tell(error, FileError::kNone);
  int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  mode_t mode = 0644;
  if (how == Opening::kUpdate) flags |= O_CREAT;
  if (how == Opening::kCreateNew) {
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    mode = 0600;
  }
  // Non-blocking only for the open itself: a FIFO there must not hold it up.
  if (how == Opening::kOwnExisting) flags |= O_NOFOLLOW | O_NONBLOCK;
  int fd;
  do {
    fd = open(std::string(path.view()).c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Tell(error, FromErrno(errno));
    return false;
  }
  // A FIFO or a device of that name would block, or take bytes that could never be read back.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Tell(error, FileError::kNotRegular);
    return false;
  }
  if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  error_ = FileError::kNone;
  path_ = Utf8Path(path);
  Track();
  return true;
}

bool SystemFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  return lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) == offset || Failed();
}

bool SystemFile::Position(std::int64_t& offset) {
  if (!IsOpen()) return false;
  const off_t at = lseek(Fd(handle_), 0, SEEK_CUR);
  if (at < 0) return false;
  offset = at;
  return true;
}

bool SystemFile::Length(std::int64_t& length) {
  struct stat st;
  if (!IsOpen()) return false;
  if (fstat(Fd(handle_), &st) != 0) return Failed();
  length = st.st_size;
  return true;
}

bool SystemFile::Read(char* buffer, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const ssize_t n = read(Fd(handle_), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    if (n == 0) {  // the end of the file before `size` bytes
      error_ = FileError::kOther;
      return false;
    }
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SystemFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  // A short count is not yet a failure (a signal, a pipe-sized chunk); the next call tells:
  // a full disk answers ENOSPC.
  if (!WriteAll(Fd(handle_), std::string_view(data, size))) return Failed();
  unwrittenBytes_ += static_cast<std::int64_t>(size);
  if (unwrittenBytes_ >= kWritebackBytes) {
    // Only a start: nothing waits, and a failure shows at Flush.
    sync_file_range(Fd(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
    unwrittenBytes_ = 0;
  }
  return true;
}

bool SystemFile::SetLength(std::int64_t length) {
  if (!IsOpen() || length < 0) return false;
  int rc;
  do {
    rc = ftruncate(Fd(handle_), static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || Failed();
}

bool SystemFile::Flush() {
  unwrittenBytes_ = 0;
  return IsOpen() && (fsync(Fd(handle_)) == 0 || Failed());
}

namespace {

// A wait for a lock in the system's queue, done by a thread of its own so that it can be given
// up on: the thread blocks in F_OFD_SETLKW on a duplicate of the descriptor (the lock belongs to
// the open file description, which both share), and whoever waits for it waits no longer than
// the limit. A lock granted after that is let go of at once.
struct LockWait {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool abandoned = false;
  int error = 0;
};

void WaitForLock(const std::shared_ptr<LockWait>& wait, int fd, struct flock whole) {
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLKW, &whole);
  } while (rc != 0 && errno == EINTR);
  const int error = rc == 0 ? 0 : errno;
  {
    const std::lock_guard<std::mutex> hold(wait->mutex);
    if (wait->abandoned && rc == 0) {
      whole.l_type = F_UNLCK;
      fcntl(fd, F_OFD_SETLK, &whole);
    }
    wait->done = true;
    wait->error = error;
  }
  wait->changed.notify_all();
  close(fd);  // the description, and with it the lock, stays with the file's own descriptor
}

}  // namespace

bool SystemFile::Lock() {
  if (!IsOpen()) return false;
  // A lock of the open file description (Linux): two opens of the file conflict even within one
  // process, and closing another descriptor of the same file does not drop the lock.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  if (fcntl(Fd(handle_), F_OFD_SETLK, &whole) == 0) {
    locked_ = true;
    return true;
  }
  if (errno != EINTR && errno != EAGAIN && errno != EACCES) return Failed();
  const int waiting = fcntl(Fd(handle_), F_DUPFD_CLOEXEC, 0);
  if (waiting < 0) return Failed();
  const auto wait = std::make_shared<LockWait>();
  try {
    std::thread(WaitForLock, wait, waiting, whole).detach();
  } catch (const std::system_error&) {
    close(waiting);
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
  if (wait->error != 0) {
    error_ = FromErrno(wait->error);
    if (error_ == FileError::kNone) error_ = FileError::kOther;
    return false;
  }
  locked_ = true;
  return true;
}

bool SystemFile::Reserve(std::int64_t length) {
  std::int64_t now = 0;
  if (!Length(now)) return false;
  if (length <= now) return true;
  int rc;
  do {
    rc = posix_fallocate(Fd(handle_), static_cast<off_t>(now), static_cast<off_t>(length - now));
  } while (rc == EINTR);
  if (rc == 0) return true;
  error_ = rc == EOPNOTSUPP || rc == EINVAL ? FileError::kUnsupported : FromErrno(rc);
  if (error_ == FileError::kNone) error_ = FileError::kOther;
  return false;
}

bool SystemFile::Remove() {
  return IsOpen() && (unlink(path_.str().c_str()) == 0 || Failed());
}

bool SystemFile::Stamp(FileStamp& stamp) {
  struct stat st;
  if (!IsOpen()) return false;
  if (fstat(Fd(handle_), &st) != 0) return Failed();
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.modified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void SystemFile::Close() {
  if (!IsOpen()) return;
  Untrack();
  locked_ = false;  // the lock goes with the descriptor
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  close(Fd(handle_));
  handle_ = kClosed;
}

std::string HiddenFileName(std::string_view name) {
  return "." + std::string(name);
}

std::unique_ptr<File> SystemFileSystem::Open(Utf8PathView path, Opening how, FileError* error) {
  auto file = std::make_unique<SystemFile>();
  if (!file->Open(path, how, error)) return nullptr;
  return file;
}

bool SystemFileSystem::FlushFolder(Utf8PathView folder) {
  const int fd = open(folder.empty() ? "/" : std::string(folder.view()).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

bool SystemFileSystem::RemoveName(Utf8PathView name, FileError* error) {
  const std::string path(name.view());
  Tell(error, FileError::kNone);
  struct stat st;
  // unlink takes a link itself, never what it points to.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? rmdir(path.c_str()) == 0
                                                           : unlink(path.c_str()) == 0) {
    return true;
  }
  Tell(error, errno == EEXIST ? FileError::kNotRegular : FromErrno(errno));
  return false;
}

bool SystemFileSystem::Rename(Utf8PathView from, Utf8PathView to) {
  return renameat2(AT_FDCWD, std::string(from.view()).c_str(), AT_FDCWD,
                   std::string(to.view()).c_str(), RENAME_NOREPLACE) == 0;
}

bool SystemFileSystem::FolderExists(Utf8PathView folderPath) {
  const std::string folder(folderPath.view());
  struct stat st;
  return stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemFileSystem::FreeSpace(Utf8PathView folderPath, std::int64_t& bytes) {
  const std::string folder(folderPath.view());
  struct statvfs st;
  if (statvfs(folder.empty() ? "/" : folder.c_str(), &st) != 0) return false;
  bytes = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  return true;
}

Utf8Path SystemFileSystem::StateFolder(bool make) {
  std::string base;
  const char* state = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  if (state && state[0] == '/') {
    base = state;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  const std::string folder = base + "/quwei";
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Utf8Path(folder) : Utf8Path();
  if (!make || !MakeDirectories(Utf8PathView(folder), 0700)) return {};
  return Utf8Path(folder);
}

Utf8Path SystemFileSystem::FullPath(Utf8PathView given) {
  const std::string path(given.view());
  char* full = realpath(path.empty() ? "/" : path.c_str(), nullptr);
  if (!full) return Utf8Path(path);
  Utf8Path result{std::string(full)};
  free(full);
  return result;
}

}  // namespace quwei::os
