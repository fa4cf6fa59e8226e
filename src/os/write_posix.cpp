/*
 * Writes files and makes folders through plain POSIX calls, reporting failure as false.
 * ReplaceFile fills a temporary file through WriteAll and renames it over the target last, so an
 * earlier failure leaves the target alone. MakeDirectories works independently of both.
 */
#include "os/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace quwei::os {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      // Nothing was written, so the same range is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplaceFile(Utf8PathView target, std::string_view bytes, unsigned mode) {
  const std::string path(target.view());
  const std::size_t slash = path.rfind('/');
  // "/a/b.txt" gives "/a/", a bare name gives "". Staying in the target's folder matters because
  // rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + ".quwei-new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name already taken moves on to the next number.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  // Synced before the rename, so that the new name never precedes its data on disk.
  bool ok = WriteAll(fd, bytes) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even when ok is already false.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable. The new file is in place already, so a failure here changes
  // nothing about the result.
  const std::string folderToSync = folder.empty() ? std::string(".") : folder;
  const int dirFd = open(folderToSync.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool MakeDirectories(Utf8PathView folder, unsigned mode) {
  const std::string path(folder.view());
  if (path.empty() || path[0] != '/') return false;
  struct stat st = {};
  // Each prefix that ends before a '/', then the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // "/a/b" makes "/a", then "/a/b". EEXIST also covers a plain file, hence the final stat.
    if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quwei::os
