// Shortcuts on Linux: a desktop launcher (desktop_entry.h), put in place atomically with mode
// 0755, since file managers offer to start only a launcher that may be executed.
#include <cerrno>
#include <string>

#include "os/write.h"
#include "shell/desktop_entry.h"
#include "shell/shortcut.h"
#include "shell/shortcut_platform.h"

namespace quwei::shell {

std::string_view ShortcutExtension() {
  return ".desktop";
}

lookup::FailureReason detail::WriteShortcut(lookup::Utf8PathView fileName,
                                            const ShortcutSpec& shortcut) {
  DesktopEntryContent content;
  content.program = shortcut.target.view();
  if (shortcut.icon) content.icon = shortcut.icon->view();
  const std::optional<std::string> text = DesktopEntryText(content);
  if (!text) return lookup::FailureReason::kNotInShortcut;
  if (os::ReplaceFile(fileName, *text, 0755)) return lookup::FailureReason::kNone;
  // What the failing call left in errno: ReplaceFile makes no other call that fails after it.
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return lookup::FailureReason::kFolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return lookup::FailureReason::kFolderNotWritable;
    case ENOSPC:
    case EDQUOT:
      return lookup::FailureReason::kDiskFull;
    default:
      return lookup::FailureReason::kFailed;
  }
}

}  // namespace quwei::shell
