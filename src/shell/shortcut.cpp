#include "shell/shortcut.h"

#include <cstddef>

#include "os/process.h"
#include "shell/shortcut_platform.h"

namespace quwei {

GbkText ShortcutTarget(std::string_view programDirectory, char separator,
                       std::string_view executableFileName) {
  const char separatorText[] = {separator, '\0'};
  return JoinText({programDirectory, separatorText, executableFileName});
}

GbkText ShortcutFileName(std::string_view fileName) {
  // A dot byte is never the trail byte of a GBK character, so a byte search is exact.
  if (fileName.find('.') != std::string_view::npos) return JoinText({fileName});
  return JoinText({fileName, ShortcutExtension()});
}

GbkText ShortcutButtonFileName() {
  return JoinText({"MorvaneVer1.0", ShortcutExtension()});
}

bool WriteShortcutFile(std::string_view fileName, const ShortcutSpec& shortcut) {
  return SaveShortcutFile(fileName, shortcut) == ShortcutError::kNone;
}

ShortcutError SaveShortcutFile(std::string_view fileName, const ShortcutSpec& shortcut) {
  const GbkText name = ShortcutFileName(fileName);
  // The copies made on the way (UTF-16 for the shell-link service, the launcher's UTF-8 text) are
  // at most three bytes for every byte given: no memory for them takes the out-of-memory path
  // with that figure, like every other text.
  std::size_t given = name.size() + shortcut.target.size();
  for (const auto& text :
       {shortcut.description, shortcut.arguments, shortcut.workingDirectory, shortcut.icon}) {
    if (text) given += text->size();
  }
  return WithTextMemory(3 * given + 1, [&] { return detail::WriteShortcut(name, shortcut); });
}

ShortcutOutcome CreateShortcut(std::string_view programDirectory,
                               std::string_view executableFileName, std::string_view folder,
                               std::optional<std::string_view> icon) {
  const char separator = os::PathSeparator();
  const GbkText target = ShortcutTarget(programDirectory, separator, executableFileName);
  GbkText fileName = ShortcutButtonFileName();
  if (!folder.empty()) {
    fileName = folder.back() == separator ? JoinText({folder, fileName})
                                          : ShortcutTarget(folder, separator, fileName);
  }
  ShortcutSpec shortcut;
  shortcut.target = target;
  shortcut.icon = icon;
  const ShortcutError error = SaveShortcutFile(fileName, shortcut);
  if (error == ShortcutError::kNone) return {};
  if (error == ShortcutError::kNotInShortcut) return {error, std::string(target)};
  // The bare name lands in the current directory, which start-up made the program directory.
  if (folder.empty()) {
    return {error, std::string(ShortcutTarget(programDirectory, separator, fileName))};
  }
  return {error, std::string(fileName)};
}

}  // namespace quwei
