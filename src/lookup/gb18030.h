// The GB 18030 bytes of any Unicode code point, as iconv's GB18030 gives them. Most characters
// have the same two bytes as in code page 936, which the caller converts to with the system's
// conversion; what differs is kept here. Depends on the standard library only.
#pragma once

#include <array>
#include <string_view>

namespace quwei {

struct Gb18030Bytes {
  std::array<unsigned char, 4> bytes{};
  int size = 0;  // 1, 2 or 4; 0 when there are none (a surrogate, a value above U+10FFFF)
};

// The GB 18030 bytes of `codePoint`, whose code page 936 form is `gbk` (its one or two bytes, or
// "?" where code page 936 has none).
Gb18030Bytes Gb18030Of(char32_t codePoint, std::string_view gbk);

}  // namespace quwei
