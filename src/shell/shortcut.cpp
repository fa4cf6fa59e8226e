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
  return JoinText({fileName, ShortcutExtension()});
}

GbkText ShortcutButtonFileName() {
  return JoinText({"MorvaneVer1.0", ShortcutExtension()});
}

bool WriteShortcutFile(std::string_view fileName, const ShortcutSpec& spec) {
  try {
    return detail::WriteShortcut(ShortcutFileName(fileName), spec);
  } catch (const std::exception&) {
    return false;  // no memory for a copy of a text: the shortcut is simply not written
  }
}

void CreateShortcut(std::string_view programDirectory, std::string_view executableFileName,
                    std::string_view folder, std::optional<std::string_view> icon) {
  const char separator = os::PathSeparator();
  const GbkText target = ShortcutTarget(programDirectory, separator, executableFileName);
  GbkText fileName = ShortcutButtonFileName();
  if (!folder.empty()) {
    fileName = folder.back() == separator ? JoinText({folder, fileName})
                                          : ShortcutTarget(folder, separator, fileName);
  }
  ShortcutSpec spec;
  spec.target = target;
  spec.icon = icon;
  WriteShortcutFile(fileName, spec);
}

}  // namespace quwei
