// UTF-16 surrogates: a high one (D800 to DBFF) and a low one (DC00 to DFFF) make one character
// beyond the Basic Multilingual Plane; either alone is no character. Standard library only.
#pragma once

namespace quwei::encoding {

constexpr bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

constexpr bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point of a high and a low surrogate.
constexpr char32_t CodePointOfSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The two surrogates of a code point from U+10000 to U+10FFFF.
constexpr char16_t HighSurrogateOf(char32_t c) {
  return static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t c) {
  return static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
}

}  // namespace quwei::encoding
