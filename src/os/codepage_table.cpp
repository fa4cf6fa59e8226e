// Code page 936 by table: the pairs' characters as generated from the native conversion, and
// the way back worked out from them once, with the few characters whose bytes are not the
// inverse of a pair (the generator lists them).
#include "os/codepage_table.h"

#include <array>
#include <cstdint>

#include "os/codepage_utf8.h"
#include "os/codepage_walk.h"

namespace quwei::codepage_table {
namespace {

using codepage::kByteFF;
using codepage::kEuro;
using codepage::kQuestionMark;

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

inline char16_t UnitOfPair(unsigned pair) {
  const unsigned lead = pair >> 8, trail = pair & 0xFF;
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
        const char16_t unit = UnitOfPair(lead << 8 | trail);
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

template <typename Emit>
void ForEachUnitOfGbk(std::string_view gbk, Emit emit) {
  const auto unitOf = [](unsigned pair) { return UnitOfPair(pair); };
  codepage::ForEachUnitOfGbk(gbk, unitOf, emit);
}

}  // namespace

lookup::GbkText GbkFromUtf16(std::u16string_view utf16) {
  const BytesOfUnits& table = TheBytesOfUnits();
  return codepage::GbkFromUtf16With(utf16, [&](char16_t unit) { return table.bytes[unit]; });
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  std::u16string utf16;
  lookup::WithTextMemory(2 * gbk.size(), [&] { utf16.reserve(gbk.size()); });
  ForEachUnitOfGbk(gbk, [&](char16_t unit) { utf16.push_back(unit); });
  return utf16;
}

os::ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out) {
  const BytesOfUnits& table = TheBytesOfUnits();
  return codepage::GbkFromUtf8IntoWith(utf8, out, [&](char16_t unit) { return table.bytes[unit]; });
}

std::size_t Utf8FromGbkInto(std::string_view gbk, char* out) {
  char* const start = out;
  ForEachUnitOfGbk(gbk, [&](char16_t unit) { out = utf8::WriteSequence(unit, out); });
  return static_cast<std::size_t>(out - start);
}

}  // namespace quwei::codepage_table
