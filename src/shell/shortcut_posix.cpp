// Shortcuts where there is no shell-link service: the link file comes from our own writer, and is
// put in place atomically (a temporary file beside it, synced, then renamed over the old one), so a
// failed write never leaves half a shortcut where a good one was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "os/codepage.h"
#include "shell/lnk_writer.h"
#include "shell/shortcut.h"
#include "shell/shortcut_platform.h"

namespace quwei {
namespace {

// A native path (UTF-8) for the link: in code page 936 for readers that take the ANSI form
// (Wine does, with that code page), a character it cannot hold giving '?' as on Windows, and in
// UTF-16 for the rest. Nothing when the path is not valid UTF-8: no form of it would be right.
bool ConvertPath(std::string_view path, std::string* ansi, std::u16string* unicode) {
  std::size_t invalidAt = 0;
  GbkText gbk = GbkFromUtf8(path, &invalidAt);
  if (invalidAt != std::string_view::npos) return false;
  if (ansi) *ansi = std::move(gbk);
  *unicode = Utf16FromUtf8(path);
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Puts `bytes` at `path`: written to a new file in the same folder, synced, then renamed over
// `path`, so readers see the old file or the whole new one and never a part.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + ".quwei-lnk-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable. The new file is already in place, so a failure here changes
  // nothing about the result.
  const std::string folderToSync = folder.empty() ? std::string(".") : folder;
  const int dirFd = open(folderToSync.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace

bool detail::WriteShortcut(std::string_view fileName, std::string_view target,
                           std::optional<std::string_view> description,
                           std::optional<std::string_view> arguments,
                           std::optional<std::string_view> workingDirectory) {
  ShellLinkContent link;
  if (!ConvertPath(target, &link.targetAnsi, &link.targetUnicode)) return false;
  if (description) link.description = Utf16FromGbk(*description);
  if (arguments) link.arguments = Utf16FromGbk(*arguments);
  if (workingDirectory) {
    link.workingDirectory.emplace();
    if (!ConvertPath(*workingDirectory, nullptr, &*link.workingDirectory)) return false;
  }

  const auto bytes = SerializeShellLink(link);
  if (!bytes) return false;
  return ReplaceFile(ShortcutFileName(fileName), *bytes);
}

}  // namespace quwei
