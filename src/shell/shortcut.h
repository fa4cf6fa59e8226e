// Shortcut creation: a file that starts the program's own executable. On Windows a shell link
// (.lnk) written by the shell-link service (COM); on Linux a freedesktop.org desktop launcher
// (.desktop, desktop_entry.h). Depends on lookup/text.h and os/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lookup/failure.h"
#include "lookup/path.h"
#include "lookup/text.h"

namespace quwei::shell {

// What a shortcut points at, and its icon when given. The Windows link stores the icon nowhere
// (the service takes it from the target); on Linux the icon may be a name of the icon theme
// instead of a path.
struct ShortcutSpec {
  lookup::Utf8PathView target = {};
  std::optional<lookup::Utf8PathView> icon = {};
};

// The extension of a shortcut on this system: ".lnk" on Windows, ".desktop" on Linux.
std::string_view ShortcutExtension();

// The name the shortcut button writes: "MorvaneVer1.0" and ShortcutExtension().
lookup::Utf8Path ShortcutButtonFileName();

struct ShortcutOutcome {
  // kNone, kFolderMissing, kFolderNotWritable, kDiskFull, kNotInShortcut (a path that cannot
  // go into it: on Linux, not valid UTF-8), or kFailed (the shell-link service is missing, say).
  lookup::FailureReason error = lookup::FailureReason::kNone;
  lookup::Utf8Path path;  // the file that was not written, or the path that cannot go into it
  bool ok() const { return error == lookup::FailureReason::kNone; }
};

// Writes `shortcut` under `fileName`, replacing a file of that name, and says why it failed if it
// did. A name without any dot gets ShortcutExtension() appended. On Linux the file is put in
// place atomically with mode 0755, so that file managers offer to start it.
lookup::FailureReason SaveShortcutFile(lookup::Utf8PathView fileName, const ShortcutSpec& shortcut);

// The click handler of the shortcut button: writes ShortcutButtonFileName() into `folder` (the
// current directory when `folder` is empty, where start-up put the program directory), pointing
// at the program directory, one separator ('\' on Windows, '/' elsewhere) and the executable file
// name, with `icon` when given. On failure the path is the shortcut's full path (in the program
// directory when `folder` is empty), or the target for kNotInShortcut.
ShortcutOutcome CreateShortcut(lookup::Utf8PathView programDirectory,
                               lookup::Utf8PathView executableFileName,
                               lookup::Utf8PathView folder = {},
                               std::optional<lookup::Utf8PathView> icon = {});

// The pieces both builds share, exposed for the tests.

// What the shortcut points at: JoinPath(programDirectory, separator, executableFileName).
lookup::Utf8Path ShortcutTarget(lookup::Utf8PathView programDirectory, char separator,
                                lookup::Utf8PathView executableFileName);

// `fileName` unchanged when it holds a dot anywhere, else `fileName` + ShortcutExtension().
lookup::Utf8Path ShortcutFileName(lookup::Utf8PathView fileName);

}  // namespace quwei::shell
