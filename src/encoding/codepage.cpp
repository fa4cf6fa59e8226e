// The UTF-8 forms of the code page conversion, on top of codepage_table.cpp, and UTF-8 with UTF-16.
#include "encoding/codepage.h"

#include "encoding/rules/gbk.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"

namespace quwei::encoding {

// Converts whole strings between UTF-8, GBK and UTF-16, and finds where a text can be cut without
// splitting a character. The GBK conversions size a buffer for the longest possible result, let
// the pointer-based converters fill it, then trim it to what was written. The UTF-8 readers step
// through ReadUtf8Sequence and stop at the first sequence it rejects.
std::size_t ValidUtf8Prefix(std::string_view utf8, bool* cutShort) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t at = 0;
  bool cut = false;
  char32_t c;
  while (at < size) {
    const std::size_t length = ReadUtf8Sequence(p + at, size - at, c, cut);
    if (length == 0) break;
    at += length;
  }
  // Each read resets cut, so it describes the sequence that ended the loop: E4 BD at the end gives
  // true, E4 41 gives false.
  if (cutShort) *cutShort = at < size && cut;
  return at;
}

std::size_t WholeGbkPrefix(std::string_view gbk, bool atEnd, std::size_t limit) {
  if (atEnd && gbk.size() <= limit) return gbk.size();
  const std::size_t stop = gbk.size() < limit ? gbk.size() : limit;
  std::size_t i = 0;
  while (i < stop) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (i + 1 == gbk.size()) return IsGbkLead(b) && !atEnd ? i : i + 1;  // the text's last byte
    // For 41 B0 A1 with a limit of 2, 41 passes alone, the pair would end at 3, and the result is
    // 1.
    if (!IsConversionPair(b, static_cast<unsigned char>(gbk[i + 1]))) {
      ++i;
    } else if (i + 2 <= stop) {
      i += 2;
    } else {
      break;  // the pair would cross the limit
    }
  }
  return i;
}

lookup::GbkText GbkFromUtf8(std::string_view utf8, std::size_t* invalidAt) {
  lookup::GbkText gbk = lookup::AllocateText(utf8.size());
  gbk.resize(utf8.size());
  const ConvertedBytes converted = GbkFromUtf8Into(utf8, gbk.data());
  gbk.resize(converted.written);
  if (invalidAt)
    *invalidAt = converted.read < utf8.size() ? converted.read : std::string_view::npos;
  return gbk;
}

std::string Utf8FromGbk(std::string_view gbk) {
  std::string text;
  // Utf8FromGbkInto needs all this room even for short results, since it writes eight or three
  // bytes at once and may keep fewer.
  text.resize(kUtf8PerGbkByte * gbk.size());
  text.resize(Utf8FromGbkInto(gbk, text.data()));
  return text;
}

std::u16string Utf16FromUtf8(std::string_view validUtf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(validUtf8.data());
  const std::size_t size = validUtf8.size();
  std::u16string text;
  // Enough without regrowth: sequences of one to three bytes give one unit, four bytes give two.
  text.reserve(size);
  std::size_t at = 0;
  bool cut;
  char32_t c;
  while (at < size) {
    const std::size_t length = ReadUtf8Sequence(p + at, size - at, c, cut);
    if (length == 0) break;  // not valid from here on: nothing of it is taken
    at += length;
    if (c < 0x10000) {
      text.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 becomes D83D DE00.
      text.push_back(HighSurrogateOf(c));
      text.push_back(LowSurrogateOf(c));
    }
  }
  return text;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string text;
  text.resize(3 * utf16.size());  // a BMP unit gives at most 3 bytes, a pair of units 4
  char* out = text.data();
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (IsHighSurrogate(c) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      c = CodePointOfSurrogates(c, utf16[i + 1]);
      ++i;
    } else if (IsSurrogate(c)) {
      // WriteUtf8Sequence does not check for surrogates and would write an ill-formed sequence.
      c = 0xFFFD;
    }
    out = WriteUtf8Sequence(c, out);
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace quwei::encoding
