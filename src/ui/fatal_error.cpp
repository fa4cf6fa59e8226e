#include "ui/fatal_error.h"

#include <cstdio>
#include <string>

#include "ui/texts.h"

namespace quwei::ui {

lookup::GbkText FatalErrorText(std::string_view message, std::int32_t errorCode) {
  lookup::GbkText text = lookup::JoinText({text::kRuntimeError, "\r\n\r\n"});
  if (errorCode != 0) {
    text = lookup::JoinText({text, text::kErrorCodeLabel, std::to_string(errorCode), "\r\n\r\n"});
  }
  if (!message.empty()) text = lookup::JoinText({text, text::kErrorMessageLabel, message, "\r\n"});
  return text;
}

lookup::GbkText OutOfMemoryMessage(std::size_t bytes) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%zu", bytes);
  return lookup::JoinText({text::kOutOfMemoryBefore, digits, text::kOutOfMemoryAfter});
}

}  // namespace quwei::ui
