/*
 * Builds the fatal-error text by adding optional parts to a fixed heading, and words the message
 * for a failed memory request.
 */
#include "ui/fatal_error.h"

#include <cstdio>
#include <string>

#include "ui/texts.h"

namespace quwei::ui {

GbkText FatalErrorText(std::string_view message, std::int32_t errorCode) {
  GbkText text = JoinText({text::kRuntimeError, "\r\n\r\n"});
  if (errorCode != 0) {
    text = JoinText({text, text::kErrorCodeLabel, std::to_string(errorCode), "\r\n\r\n"});
  }
  // An empty message drops its label too; with code 0 only the heading remains.
  if (!message.empty()) text = JoinText({text, text::kErrorMessageLabel, message, "\r\n"});
  return text;
}

GbkText OutOfMemoryMessage(std::size_t bytes) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%zu", bytes);
  return JoinText({text::kOutOfMemoryBefore, digits, text::kOutOfMemoryAfter});
}

}  // namespace quwei::ui
