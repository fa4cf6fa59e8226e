#include "shell/shortcut.h"

#include <exception>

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
  return JoinText({fileName, ".lnk"});
}

bool WriteShortcutFile(std::string_view fileName, std::string_view target,
                       std::optional<std::string_view> description,
                       std::optional<std::string_view> arguments,
                       std::optional<std::string_view> workingDirectory) {
  try {
    return detail::WriteShortcut(fileName, target, description, arguments, workingDirectory);
  } catch (const std::exception&) {
    return false;  // no memory for a copy of a text: the shortcut is simply not written
  }
}

void CreateShortcut(std::string_view programDirectory, std::string_view executableFileName) {
  const GbkText target = ShortcutTarget(programDirectory, os::PathSeparator(), executableFileName);
  WriteShortcutFile(kShortcutFileName, target);
}

}  // namespace quwei
