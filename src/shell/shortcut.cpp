#include "shell/shortcut.h"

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

}  // namespace quwei
