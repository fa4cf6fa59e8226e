// Files and folders made unwritable for a test's life, also for root (Linux only).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace quwei::testing {

// Makes a file or folder unwritable for the test's life. Root ignores permission bits, so as root
// the immutable attribute does it (which stops root too).
class Unwritable {
 public:
  explicit Unwritable(const std::filesystem::path& path) : path_(path) {
    if (geteuid() != 0) {
      std::filesystem::permissions(path,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
      done_ = true;
      return;
    }
    done_ = SetImmutable(true);
  }
  ~Unwritable() {
    if (geteuid() == 0) {
      if (done_) SetImmutable(false);
    } else {
      std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }
  bool done() const { return done_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }

  std::filesystem::path path_;
  bool done_ = false;
};

}  // namespace quwei::testing
