// The GB 18030 bytes of any Unicode code point, as GB 18030-2022 gives them: by its table of
// two-byte codes and its four-byte ranges (src/lookup/gb18030_table.inc, made once by
// scripts/make-gb18030-table from the standard's rules), never by the system's conversions.
// Depends on the standard library only.
#pragma once

#include <array>

namespace quwei::lookup {

struct Gb18030Bytes {
  std::array<unsigned char, 4> bytes{};
  int size = 0;  // 1, 2 or 4; 0 when there are none (a surrogate, a value above U+10FFFF)
};

// The GB 18030-2022 bytes of `codePoint`: one code for every code point, and one code point for
// every code.
Gb18030Bytes Gb18030Of(char32_t codePoint);

}  // namespace quwei::lookup
