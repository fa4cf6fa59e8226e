// Code page 936 by table: the pairs' characters as generated from the native conversion, and
// the way back worked out from them once, with the few characters whose bytes are not the
// inverse of a pair (the generator lists them).
#include "os/codepage_table.h"

#include <array>
#include <cstdint>

#include "os/codepage_utf8.h"

namespace quwei::codepage_table {
namespace {

constexpr char16_t kQuestionMark = u'?';
constexpr char16_t kEuro = 0x20AC;    // the byte 0x80
constexpr char16_t kByteFF = 0xF8F5;  // the byte 0xFF

// kUnitOfPair[(lead - 0x81) * kTrails + trail - 0x40] for the lead bytes 0x81 to 0xFE and the
// trail bytes 0x40 to 0xFE; every other trail byte after a lead byte gives "?".
// kBytesNotByPair: characters whose bytes are not the first pair that gives them ("?" for 0x3F).
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrails = 0xFF - kFirstTrail;
struct UnitBytes {
  char16_t unit;
  std::uint16_t bytes;
};
#include "os/codepage_table.inc"

inline char16_t UnitOfPair(unsigned lead, unsigned trail) {
  if (trail < kFirstTrail || trail == 0xFF) return kQuestionMark;
  return kUnitOfPair[(lead - 0x81) * kTrails + (trail - kFirstTrail)];
}

// For every unit, its bytes: below 0x100 one byte, else lead << 8 | trail.
struct BytesOfUnits {
  std::array<std::uint16_t, 0x10000> bytes;

  BytesOfUnits() {
    bytes.fill(kQuestionMark);
    for (unsigned c = 0; c < 0x80; ++c) bytes[c] = static_cast<std::uint16_t>(c);
    for (unsigned lead = 0xFE; lead >= 0x81; --lead) {
      for (unsigned trail = 0xFE; trail >= kFirstTrail; --trail) {
        const char16_t unit = UnitOfPair(lead, trail);
        // Walked backwards, so that the first pair giving a character is the one kept.
        if (unit != kQuestionMark) bytes[unit] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
    bytes[kEuro] = 0x80;
    bytes[kByteFF] = 0xFF;
    for (const UnitBytes& u : kBytesNotByPair) bytes[u.unit] = u.bytes;
  }
};

const BytesOfUnits& TheBytesOfUnits() {
  static const BytesOfUnits table;
  return table;
}

inline char* WriteBytes(std::uint16_t bytes, char* out) {
  if (bytes >= 0x100) *out++ = static_cast<char>(bytes >> 8);
  *out++ = static_cast<char>(bytes & 0xFF);
  return out;
}

inline bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Walks GBK the way the Windows conversion does and hands each character's unit to `emit`.
template <typename Emit>
void ForEachUnitOfGbk(std::string_view gbk, Emit emit) {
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
      emit(UnitOfPair(b, p[i + 1]));
      i += 2;
    } else {
      emit(kQuestionMark);  // a lead byte with no trail byte
      i += 1;
    }
  }
}

}  // namespace

GbkText GbkFromUtf16(std::u16string_view utf16) {
  const BytesOfUnits& table = TheBytesOfUnits();
  GbkText gbk = AllocateText(2 * utf16.size());
  gbk.resize(2 * utf16.size());
  char* out = gbk.data();
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (IsSurrogate(unit)) {
      // A pair is one character outside the BMP; either way one "?".
      if (unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
          utf16[i + 1] <= 0xDFFF) {
        ++i;
      }
      *out++ = '?';
    } else {
      out = WriteBytes(table.bytes[unit], out);
    }
  }
  gbk.resize(static_cast<std::size_t>(out - gbk.data()));
  return gbk;
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  std::u16string utf16;
  WithTextMemory(2 * gbk.size(), [&] { utf16.reserve(gbk.size()); });
  ForEachUnitOfGbk(gbk, [&](char16_t unit) { utf16.push_back(unit); });
  return utf16;
}

ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out) {
  const BytesOfUnits& table = TheBytesOfUnits();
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
    const std::size_t length = utf8::ReadSequence(p + at, size - at, c, cut);
    if (length == 0) break;
    at += length;
    if (c >= 0x10000) {
      *out++ = '?';
    } else {
      out = WriteBytes(table.bytes[c], out);
    }
  }
  return {at, static_cast<std::size_t>(out - start)};
}

std::size_t Utf8FromGbkInto(std::string_view gbk, char* out) {
  char* const start = out;
  ForEachUnitOfGbk(gbk, [&](char16_t unit) { out = utf8::WriteSequence(unit, out); });
  return static_cast<std::size_t>(out - start);
}

}  // namespace quwei::codepage_table
