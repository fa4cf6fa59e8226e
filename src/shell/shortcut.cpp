#include "shell/shortcut.h"

#include <cstddef>

#include "os/process.h"
#include "shell/shortcut_platform.h"

namespace quwei {

Utf8Path ShortcutTarget(Utf8PathView programDirectory, char separator,
                        Utf8PathView executableFileName) {
  return JoinPath(programDirectory, separator, executableFileName);
}

Utf8Path ShortcutFileName(Utf8PathView fileName) {
  // A dot byte is never part of a multi-byte UTF-8 character, so a byte search is exact.
  const std::string_view name = fileName.view();
  if (name.find('.') != std::string_view::npos) return Utf8Path(JoinText({name}));
  return Utf8Path(JoinText({name, ShortcutExtension()}));
}

Utf8Path ShortcutButtonFileName() {
  return Utf8Path(JoinText({"MorvaneVer1.0", ShortcutExtension()}));
}

bool WriteShortcutFile(Utf8PathView fileName, const ShortcutSpec& shortcut) {
  return SaveShortcutFile(fileName, shortcut) == FailureReason::kNone;
}

FailureReason SaveShortcutFile(Utf8PathView fileName, const ShortcutSpec& shortcut) {
  const Utf8Path name = ShortcutFileName(fileName);
  // The copies made on the way (UTF-16 for the shell-link service, the launcher's UTF-8 text) are
  // at most three bytes for every byte given: no memory for them takes the out-of-memory path
  // with that figure, like every other text.
  std::size_t given = name.view().size() + shortcut.target.view().size();
  for (const auto& text : {shortcut.description, shortcut.arguments}) {
    if (text) given += text->size();
  }
  for (const auto& path : {shortcut.workingDirectory, shortcut.icon}) {
    if (path) given += path->view().size();
  }
  return WithTextMemory(3 * given + 1, [&] { return detail::WriteShortcut(name, shortcut); });
}

ShortcutOutcome CreateShortcut(Utf8PathView programDirectory, Utf8PathView executableFileName,
                               Utf8PathView folder, std::optional<Utf8PathView> icon) {
  const char separator = os::PathSeparator();
  const Utf8Path target = ShortcutTarget(programDirectory, separator, executableFileName);
  Utf8Path fileName = ShortcutButtonFileName();
  if (!folder.empty()) {
    fileName = folder.view().back() == separator
                   ? Utf8Path(JoinText({folder.view(), fileName.view()}))
                   : JoinPath(folder, separator, fileName);
  }
  ShortcutSpec shortcut;
  shortcut.target = target;
  shortcut.icon = icon;
  const FailureReason error = SaveShortcutFile(fileName, shortcut);
  if (error == FailureReason::kNone) return {};
  if (error == FailureReason::kNotInShortcut) return {error, target};
  // The bare name lands in the current directory, which start-up made the program directory.
  if (folder.empty()) return {error, JoinPath(programDirectory, separator, fileName)};
  return {error, fileName};
}

}  // namespace quwei
