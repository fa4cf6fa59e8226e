// The texts of the fatal-error box, which ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lookup/text.h"

namespace quwei::ui {

// The fatal-error box's text for a message and an error code (0: none).
GbkText FatalErrorText(std::string_view message, std::int32_t errorCode);

// The message for a request of `bytes` bytes that could not be met.
GbkText OutOfMemoryMessage(std::size_t bytes);

}  // namespace quwei::ui
