#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool SystemFile::OpenForUpdate(const std::string& path) {
  return Open(path, Opening::kUpdate);
}

bool SystemFile::Open(const std::string& path, Opening how, bool* missing) {
  Close();
  if (missing) *missing = false;
  int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  if (how == Opening::kUpdate) flags |= O_CREAT;
  if (how == Opening::kReplace) flags |= O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  // A FIFO or a device of that name would block or take bytes that can never be moved back.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  handle_ = fd;
  path_ = path;
  Track();
  return true;
}

bool SystemFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  return lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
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
  if (!IsOpen() || fstat(Fd(handle_), &st) != 0) return false;
  length = st.st_size;
  return true;
}

bool SystemFile::Read(char* buffer, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const ssize_t n = read(Fd(handle_), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the end of the file before `size` bytes
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SystemFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  // A short count is not yet a failure (a signal, a pipe-sized chunk); the next call tells:
  // a full disk answers ENOSPC.
  if (!WriteAll(Fd(handle_), std::string_view(data, size))) return false;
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
  return rc == 0;
}

bool SystemFile::Flush() {
  unwrittenBytes_ = 0;
  return IsOpen() && fsync(Fd(handle_)) == 0;
}

bool SystemFile::Lock() {
  if (!IsOpen()) return false;
  // A lock of the open file description (Linux): two opens of the file conflict even within one
  // process, and closing another descriptor of the same file does not drop the lock.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  int rc;
  do {
    rc = fcntl(Fd(handle_), F_OFD_SETLKW, &whole);
  } while (rc != 0 && errno == EINTR);
  locked_ = rc == 0;
  return locked_;
}

bool SystemFile::Remove() {
  return IsOpen() && unlink(path_.c_str()) == 0;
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

std::unique_ptr<File> SystemFileSystem::Open(const std::string& path, Opening how, bool* missing) {
  auto file = std::make_unique<SystemFile>();
  if (!file->Open(path, how, missing)) return nullptr;
  return file;
}

bool SystemFileSystem::FlushFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

}  // namespace quwei::os
