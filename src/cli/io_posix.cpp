/*
 * Implements the descriptor calls as thin wrappers over POSIX ones, keeping no state between
 * calls. Failures to open, read or write are reported as the text of errno, and opens and reads
 * that a signal interrupts are tried again.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/io.h"
#include "os/write.h"

namespace quwei::cli {

void UseBinaryStandardStreams() {}

void WidenOutputPipe() {
#ifdef F_SETPIPE_SZ
  struct stat info = {};
  if (fstat(kStandardOutput, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  // A pipe already as large, or a size the system refuses (over pipe-max-size), stays as it is.
  if (fcntl(kStandardOutput, F_GETPIPE_SZ) < (1 << 20))
    fcntl(kStandardOutput, F_SETPIPE_SZ, 1 << 20);
#endif
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// A terminal takes the bytes as they are.
void SetConsoleBytes(ConsoleBytes) {}

int OpenForReading(const std::string& name, std::string& error) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

void Close(int fd) {
  close(fd);
}

long ReadSome(int fd, char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    // A short count is returned at once and 0 means the end of input; only an interrupted read
    // goes round again.
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = std::strerror(errno);
      return -1;
    }
  }
}

bool MoreWaiting(int fd) {
  pollfd waiting = {fd, POLLIN, 0};
  // The zero timeout makes poll return immediately. A poll error, or a hang-up with no data left
  // to read, counts as nothing waiting.
  return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

bool IsRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string& error) {
  if (os::WriteAll(fd, std::string_view(data, size))) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace quwei::cli
