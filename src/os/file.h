// Files opened for update, with 64-bit offsets. `File` and `FileSystem` are the interfaces the
// history file works against, so that tests can stand in files that fail, stop or lose writes on
// demand; `SystemFile` and `SystemFileSystem` are the real ones. No operating-system header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lookup/path.h"

namespace quwei::os {

// Why an operation on a file or a name failed, as far as a caller can act on it.
enum class FileError {
  kNone,
  kMissing,      // no such file, or a folder on its path is missing
  kExists,       // the name of a file to be made new is taken
  kLink,         // the name is a symbolic link (a reparse point), which is not followed
  kNotRegular,   // a folder, a FIFO or a device, or a folder that is not empty
  kDenied,       // no permission, a read-only file or a read-only file system
  kNoSpace,      // the disk or the user's quota is full
  kBusy,         // another program holds the file: its lock outlasted the wait, or it shares not
  kUnsupported,  // the file system cannot do it (Reserve where it cannot reserve room)
  kOther,
};

// What tells one file from another, and whether it changed: the device and the inode (Windows:
// the volume's serial number and the file ID), and the modification time in the system's units.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;
};

// How long Lock waits for another holder of the lock before it gives up.
inline constexpr int kLockWaitMilliseconds = 5000;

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
  // Extends the file to `length` bytes with zeros, the disk's room for them taken now, in one
  // step: later writes within that length never find the disk full, and the file has its old
  // length or the new one. kUnsupported where the file system cannot reserve room; nothing is
  // changed then. POSIX: posix_fallocate; Windows: FileAllocationInfo, then SetEndOfFile.
  virtual bool Reserve(std::int64_t length) = 0;
  // Returns once the file's data has reached the disk.
  virtual bool Flush() = 0;
  // Takes an exclusive lock on the whole file, waiting while another open file holds one, but no
  // longer than kLockWaitMilliseconds (then Error() is kBusy); it is released at Close. The wait
  // is in the system's own queue of waiters, so that a holder that lets go and takes the lock
  // again at once cannot starve this one. Windows: LockFileEx; POSIX: an fcntl record lock of the
  // open file (F_OFD_SETLKW).
  virtual bool Lock() = 0;
  // Deletes the file's name; the open file stays usable until Close.
  virtual bool Remove() = 0;
  // A failure to close is not reported: there is nothing a caller could do about it.
  virtual void Close() = 0;
  // The file's identity and modification time, as they are now.
  virtual bool Stamp(FileStamp&) { return false; }
  // Why the last operation that failed did.
  virtual FileError Error() const { return FileError::kOther; }
};

// How FileSystem::Open finds or makes the file; every way opens it for reading and writing, and
// only a regular file (a FIFO, a device or a folder is kNotRegular).
enum class Opening {
  kUpdate,       // open it, or create it empty; never truncate (Windows: OPEN_ALWAYS)
  kExisting,     // open it only if it is there (OPEN_EXISTING)
  kCreateNew,    // create it, only if nothing has its name, a link included (Windows: CREATE_NEW,
                 // not following a reparse point; POSIX: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600)
  kOwnExisting,  // a file of the program's own that is there: never through a link (kLink),
                 // and never waiting on a FIFO; deletable while open, also by others
};

// Files by name. A folder's names (files created and deleted in it) are durable after
// FlushFolder; the data of each file after its Flush.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The open file, or null; then `error`, if given, tells why.
  virtual std::unique_ptr<File> Open(Utf8PathView path, Opening how,
                                     FileError* error = nullptr) = 0;
  virtual bool FlushFolder(Utf8PathView folder) = 0;
  // Takes whatever has the name `path` away, never following a link: a file, a link, a FIFO,
  // an empty folder (a folder with anything in it stays: kNotRegular).
  virtual bool RemoveName(Utf8PathView path, FileError* error = nullptr) = 0;
  // Gives the file `from` the name `to`, which must be free.
  virtual bool Rename(Utf8PathView from, Utf8PathView to) = 0;
  // Whether `folder` is there, as a folder.
  virtual bool FolderExists(Utf8PathView folder) = 0;
  // The bytes free for this user on the disk that holds `folder`.
  virtual bool FreeSpace(Utf8PathView folder, std::int64_t& bytes) = 0;
  // The user's own folder for the program's state, made (mode 0700) when `make` is set and it is
  // missing: $XDG_STATE_HOME/quwei, by default ~/.local/state/quwei; %LOCALAPPDATA%\quwei on
  // Windows. Empty when there is none.
  virtual Utf8Path StateFolder(bool make) = 0;
  // `path` made absolute and, where the system can, free of links and of "." and "..".
  virtual Utf8Path FullPath(Utf8PathView path) = 0;
};

// The name under which a file that the user should not see lies beside the others: a leading
// dot on POSIX, the name itself on Windows.
std::string HiddenFileName(std::string_view name);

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

  // Opens the regular file at `path` for reading and writing, as `how`
  // says, letting others read and write it too; `error` as in FileSystem::Open. Windows:
  // CreateFileW, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE. POSIX: O_RDWR |
  // O_CLOEXEC; a file it makes has mode 0644 less the umask (kCreateNew: 0600). False if it cannot
  // be opened; the file is then closed.
  bool Open(Utf8PathView path, Opening how, FileError* error = nullptr);
  bool IsOpen() const { return handle_ != kClosed; }

  bool Seek(std::int64_t offset) override;
  bool Position(std::int64_t& offset) override;
  bool Length(std::int64_t& length) override;
  bool Read(char* buffer, std::size_t size) override;
  bool Write(const char* data, std::size_t size) override;
  bool SetLength(std::int64_t length) override;
  bool Reserve(std::int64_t length) override;
  bool Flush() override;
  bool Lock() override;
  bool Remove() override;
  void Close() override;
  bool Stamp(FileStamp& stamp) override;
  FileError Error() const override { return error_; }

 private:
  // A HANDLE or a file descriptor; INVALID_HANDLE_VALUE and -1 are both -1.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  bool locked_ = false;
  // Windows: the duplicate of the handle through which a lock that had to be waited for was
  // taken; it is let go of after the unlock.
  std::intptr_t lockedThrough_ = kClosed;
  FileError error_ = FileError::kNone;
  Utf8Path path_;                    // for Remove on POSIX, which deletes by name
  std::int64_t unwrittenBytes_ = 0;  // POSIX: written since the disk was last asked to take them

  void Track();    // after a successful open
  void Untrack();  // at close
  bool Failed();   // takes the cause from errno or GetLastError, and returns false
};

// The files of the operating system, as SystemFiles.
class SystemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(Utf8PathView path, Opening how, FileError* error = nullptr) override;
  // POSIX: an fsync of the folder; Windows: nothing to do, its file systems keep names with the
  // file's own flush.
  bool FlushFolder(Utf8PathView folder) override;
  bool RemoveName(Utf8PathView path, FileError* error = nullptr) override;
  bool Rename(Utf8PathView from, Utf8PathView to) override;
  bool FolderExists(Utf8PathView folder) override;
  bool FreeSpace(Utf8PathView folder, std::int64_t& bytes) override;
  Utf8Path StateFolder(bool make) override;
  Utf8Path FullPath(Utf8PathView path) override;
};

}  // namespace quwei::os
