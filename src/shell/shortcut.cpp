#include "shell/shortcut.h"

#include <cstddef>

#include "os/process.h"
#include "shell/shortcut_platform.h"

namespace quwei::shell {

lookup::Utf8Path ShortcutTarget(lookup::Utf8PathView programDirectory, char separator,
                                lookup::Utf8PathView executableFileName) {
  return lookup::JoinPath(programDirectory, separator, executableFileName);
}

lookup::Utf8Path ShortcutFileName(lookup::Utf8PathView fileName) {
  // A dot byte is never part of a multi-byte UTF-8 character, so a byte search is exact.
  const std::string_view name = fileName.view();
  if (name.find('.') != std::string_view::npos) return lookup::Utf8Path(lookup::JoinText({name}));
  return lookup::Utf8Path(lookup::JoinText({name, ShortcutExtension()}));
}

lookup::Utf8Path ShortcutButtonFileName() {
  return lookup::Utf8Path(lookup::JoinText({"MorvaneVer1.0", ShortcutExtension()}));
}

lookup::FailureReason SaveShortcutFile(lookup::Utf8PathView fileName,
                                       const ShortcutSpec& shortcut) {
  const lookup::Utf8Path name = ShortcutFileName(fileName);
  // The copies made on the way (UTF-16 for the shell-link service, the launcher's UTF-8 text) are
  // at most three bytes for every byte given: no memory for them takes the out-of-memory path
  // with that figure, like every other text.
  std::size_t given = name.view().size() + shortcut.target.view().size();
  if (shortcut.icon) given += shortcut.icon->view().size();
  return lookup::WithTextMemory(3 * given + 1,
                                [&] { return detail::WriteShortcut(name, shortcut); });
}

ShortcutOutcome CreateShortcut(lookup::Utf8PathView programDirectory,
                               lookup::Utf8PathView executableFileName, lookup::Utf8PathView folder,
                               std::optional<lookup::Utf8PathView> icon) {
  const char separator = os::PathSeparator();
  const lookup::Utf8Path target = ShortcutTarget(programDirectory, separator, executableFileName);
  lookup::Utf8Path fileName = ShortcutButtonFileName();
  if (!folder.empty()) {
    fileName = folder.view().back() == separator
                   ? lookup::Utf8Path(lookup::JoinText({folder.view(), fileName.view()}))
                   : lookup::JoinPath(folder, separator, fileName);
  }
  ShortcutSpec shortcut;
  shortcut.target = target;
  shortcut.icon = icon;
  const lookup::FailureReason error = SaveShortcutFile(fileName, shortcut);
  if (error == lookup::FailureReason::kNone) return {};
  if (error == lookup::FailureReason::kNotInShortcut) return {error, target};
  // The bare name lands in the current directory, which start-up made the program directory.
  if (folder.empty()) return {error, lookup::JoinPath(programDirectory, separator, fileName)};
  return {error, fileName};
}

}  // namespace quwei::shell
