// Code page 936 text walked as the Windows conversion walks it, and UTF-16 written to it, given a
// character's unit for each pair and the bytes for each unit: shared by the conversions that
// keep their own tables (POSIX on top of iconv, the web page's), on no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lookup/text.h"
#include "os/codepage.h"
#include "os/codepage_utf8.h"

namespace quwei::codepage {

inline constexpr char16_t kQuestionMark = u'?';
inline constexpr char16_t kEuro = 0x20AC;    // the byte 0x80
inline constexpr char16_t kByteFF = 0xF8F5;  // the byte 0xFF

// Writes `bytes` (below 0x100 one byte, else lead << 8 | trail) and returns the byte after them.
inline char* WriteBytes(std::uint16_t bytes, char* out) {
  if (bytes >= 0x100) *out++ = static_cast<char>(bytes >> 8);
  *out++ = static_cast<char>(bytes & 0xFF);
  return out;
}

inline bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Hands each character's unit to `emit`; `unitOfPair(lead << 8 | trail)` gives a pair's.
template <typename UnitOfPair, typename Emit>
void ForEachUnitOfGbk(std::string_view gbk, UnitOfPair unitOfPair, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned b = p[i];
    if (b < 0x80) {
      emit(static_cast<char16_t>(b));
      i += 1;
    } else if (b == 0x80) {
      emit(kEuro);
      i += 1;
    } else if (b == 0xFF) {
      emit(kByteFF);
      i += 1;
    } else if (i + 1 < size && p[i + 1] != 0) {
      emit(unitOfPair(b << 8 | p[i + 1]));
      i += 2;
    } else {
      emit(kQuestionMark);  // a lead byte with no trail byte
      i += 1;
    }
  }
}

// UTF-16 to code page 936; `bytesOfUnit(unit)` gives the bytes of a unit of 0x80 or above that
// is not a surrogate.
template <typename BytesOfUnit>
lookup::GbkText GbkFromUtf16With(std::u16string_view utf16, BytesOfUnit bytesOfUnit) {
  lookup::GbkText gbk = lookup::AllocateText(2 * utf16.size());
  gbk.resize(2 * utf16.size());
  char* out = gbk.data();
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (IsSurrogate(unit)) {
      // A pair is one character outside the BMP; either way one "?".
      if (unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
          utf16[i + 1] <= 0xDFFF) {
        ++i;
      }
      *out++ = '?';
    } else {
      out = WriteBytes(bytesOfUnit(unit), out);
    }
  }
  gbk.resize(static_cast<std::size_t>(out - gbk.data()));
  return gbk;
}

// The longest valid UTF-8 prefix of `utf8` to code page 936, as GbkFromUtf8Into.
template <typename BytesOfUnit>
os::ConvertedBytes GbkFromUtf8IntoWith(std::string_view utf8, char* out, BytesOfUnit bytesOfUnit) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  char* const start = out;
  std::size_t at = 0;
  bool cut;
  char32_t c;
  while (at < size) {
    const unsigned lead = p[at];
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead);
      ++at;
      continue;
    }
    // Most of Chinese text: three bytes after E1 to EC or EE to EF, which any two continuation
    // bytes make valid.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && at + 2 < size &&
        (p[at + 1] & 0xC0) == 0x80 && (p[at + 2] & 0xC0) == 0x80) {
      const auto unit =
          static_cast<char16_t>((lead & 0x0F) << 12 | (p[at + 1] & 0x3F) << 6 | (p[at + 2] & 0x3F));
      out = WriteBytes(bytesOfUnit(unit), out);
      at += 3;
      continue;
    }
    const std::size_t length = utf8::ReadSequence(p + at, size - at, c, cut);
    if (length == 0) break;
    at += length;
    if (c >= 0x10000) {
      *out++ = '?';
    } else {
      out = WriteBytes(bytesOfUnit(static_cast<char16_t>(c)), out);
    }
  }
  return {at, static_cast<std::size_t>(out - start)};
}

}  // namespace quwei::codepage
