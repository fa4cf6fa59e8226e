// UTF-8 sequences one at a time, strictly as Unicode defines them (no overlong forms, no
// surrogates, nothing above U+10FFFF). Standard library only.
#pragma once

#include <cstddef>

namespace quwei::encoding {

// The length of the whole, valid sequence at the start of `p` (which has `available` bytes, at
// least one), with its code point in `codePoint`; or 0 when there is none, and then `cutShort`
// says whether the bytes there are the valid beginning of a sequence that the end cut off.
inline std::size_t ReadUtf8Sequence(const unsigned char* p, std::size_t available,
                                    char32_t& codePoint, bool& cutShort) {
  const unsigned lead = p[0];
  cutShort = false;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // the surrogates U+D800 to U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1, or F5 to FF
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= available) {
      cutShort = true;
      return 0;
    }
    const unsigned b = p[i];
    if (b < low || b > high) return 0;
    low = 0x80;
    high = 0xBF;
    c = c << 6 | (b & 0x3F);
  }
  codePoint = c;
  return length;
}

// Writes the UTF-8 form of `c` (at most U+10FFFF, not a surrogate) and returns the byte after it.
inline char* WriteUtf8Sequence(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace quwei::encoding
