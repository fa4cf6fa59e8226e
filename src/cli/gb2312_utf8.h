// Every character of GB 2312 with its UTF-8 and code point, as the code page 936 conversion gives
// them, from one conversion of them all: for the tables the modes make once at their start.
#pragma once

#include <functional>
#include <string_view>

#include "lookup/gb2312.h"

namespace quwei::cli {

// Calls `take` for every place of the grid that holds a character, in zone-position order.
void ForEachGb2312Character(
    const std::function<void(lookup::ZonePosition code, std::string_view utf8, char32_t codePoint)>&
        take);

}  // namespace quwei::cli
