// Files opened for update, with 64-bit offsets. `File` is the interface the history file works
// against, so that tests can stand in a file that fails on demand; `SystemFile` is the real one.
// No operating-system header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quwei::os {

// An open file with a current position. Offsets count bytes from the start of the file. Every
// operation says whether it worked; a read or a write moves exactly the bytes asked for or fails.
// Once closed, every operation fails.
class File {
 public:
  virtual ~File() = default;

  virtual bool Seek(std::int64_t offset) = 0;
  virtual bool Position(std::int64_t& offset) = 0;
  virtual bool Length(std::int64_t& length) = 0;
  // `size` bytes from the position on; running into the end of the file is a failure.
  virtual bool Read(char* buffer, std::size_t size) = 0;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Cuts the file to `length` bytes (or extends it with zeros); the position is undefined after.
  virtual bool SetLength(std::int64_t length) = 0;
  // Returns once the file's data has reached the disk.
  virtual bool Flush() = 0;
  // A failure to close is not reported: there is nothing a caller could do about it.
  virtual void Close() = 0;
};

// Closes every SystemFile that is open now. The end sequence calls it, so that a file whose
// handler was cut short (a fatal error in the middle of a save) is closed before the process goes.
void CloseAllOpenFiles();

// A file of the operating system: a Win32 file handle or a POSIX file descriptor. Every open one
// is known to CloseAllOpenFiles.
class SystemFile final : public File {
 public:
  SystemFile() = default;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  ~SystemFile() override { Close(); }

  // Opens the regular file at `path` (UTF-8 on both builds) for reading and writing, letting
  // others read and write it too, creating it empty if it is missing and never truncating it.
  // Windows: CreateFileW, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ |
  // FILE_SHARE_WRITE, OPEN_ALWAYS. POSIX: O_RDWR | O_CREAT | O_CLOEXEC, mode 0644 less the umask.
  // False if it cannot be opened; the file is then closed.
  bool OpenForUpdate(const std::string& path);
  bool IsOpen() const { return handle_ != kClosed; }

  bool Seek(std::int64_t offset) override;
  bool Position(std::int64_t& offset) override;
  bool Length(std::int64_t& length) override;
  bool Read(char* buffer, std::size_t size) override;
  bool Write(const char* data, std::size_t size) override;
  bool SetLength(std::int64_t length) override;
  bool Flush() override;
  void Close() override;

 private:
  // A HANDLE or a file descriptor; INVALID_HANDLE_VALUE and -1 are both -1.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;

  void Track();    // after a successful open
  void Untrack();  // at close
};

}  // namespace quwei::os
