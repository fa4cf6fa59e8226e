// Shortcuts on Linux: a desktop launcher (desktop_entry.h), put in place atomically with mode
// 0755, since file managers offer to start only a launcher that may be executed.
#include <cerrno>
#include <string>

#include "os/codepage.h"
#include "os/write.h"
#include "shell/desktop_entry.h"
#include "shell/shortcut.h"
#include "shell/shortcut_platform.h"

namespace quwei {

std::string_view ShortcutExtension() {
  return ".desktop";
}

FailureReason detail::WriteShortcut(Utf8PathView fileName, const ShortcutSpec& shortcut) {
  // Description and arguments are GBK; the launcher is UTF-8 throughout.
  const std::optional<std::string> comment =
      shortcut.description ? std::optional(os::Utf8FromGbk(*shortcut.description)) : std::nullopt;
  const std::optional<std::string> argument =
      shortcut.arguments ? std::optional(os::Utf8FromGbk(*shortcut.arguments)) : std::nullopt;

  DesktopEntryContent content;
  content.program = shortcut.target.view();
  content.argument = argument;
  content.comment = comment;
  if (shortcut.workingDirectory) content.workingDirectory = shortcut.workingDirectory->view();
  if (shortcut.icon) content.icon = shortcut.icon->view();
  const std::optional<std::string> text = DesktopEntryText(content);
  if (!text) return FailureReason::kNotInShortcut;
  if (os::ReplaceFile(fileName, *text, 0755)) return FailureReason::kNone;
  // What the failing call left in errno: ReplaceFile makes no other call that fails after it.
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return FailureReason::kFolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return FailureReason::kFolderNotWritable;
    case ENOSPC:
    case EDQUOT:
      return FailureReason::kDiskFull;
    default:
      return FailureReason::kFailed;
  }
}

}  // namespace quwei
