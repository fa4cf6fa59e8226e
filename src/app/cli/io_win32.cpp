#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/cli/io.h"

namespace quwei::cli {

namespace {
constexpr std::size_t kMaxTransfer = 1u << 30;  // _read and _write take unsigned int counts
}  // namespace

void UseBinaryStandardStreams() {
  // Text mode would turn LF into CR LF on the way out and stop reading at Ctrl+Z.
  _setmode(kStandardInput, _O_BINARY);
  _setmode(kStandardOutput, _O_BINARY);
}

int OpenForReading(const std::string& name, std::string& error) {
  const int fd = _open(name.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

void Close(int fd) {
  _close(fd);
}

long ReadSome(int fd, char* buffer, std::size_t size, std::string& error) {
  const int n = _read(fd, buffer, static_cast<unsigned>(std::min(size, kMaxTransfer)));
  if (n < 0) error = std::strerror(errno);
  return n;
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string& error) {
  while (size > 0) {
    const int n = _write(fd, data, static_cast<unsigned>(std::min(size, kMaxTransfer)));
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quwei::cli
