/*
 * Turns a code point into one, two or four bytes. ASCII is copied, and anything above U+FFFF is
 * worked out by arithmetic alone. The rest is first looked up in an inverse of the two-byte table,
 * built once on first use; what that lacks is counted from the start of its four-byte run.
 */
#include "lookup/gb18030.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "encoding/rules/utf16.h"

namespace quwei::lookup {
namespace {

struct FourByteRun {
  char32_t first, last;
  std::uint32_t linear;  // of `first`: the four bytes counted from 81 30 81 30
};

#include "lookup/gb18030_table.inc"

constexpr std::size_t kTrailBytes = 190;  // 40 to 7E and 80 to FE
static_assert(std::size(kTwoByteCodePointHigh) == 126 * kTrailBytes);
static_assert(std::size(kTwoByteCodePointLow) == 126 * kTrailBytes);

// Above U+FFFF the four-byte codes run on from 90 30 81 30.
constexpr std::uint32_t kSupplementaryLinear = 189000;

// For every code point of the Basic Multilingual Plane its two-byte code, or 0.
struct TwoByteCodes {
  std::array<std::uint16_t, 0x10000> code{};

  TwoByteCodes() {
    // Entry 253 has lead 82 and n = 63, the first trail past the gap, so it stands for 82 80.
    for (std::size_t k = 0; k < std::size(kTwoByteCodePointHigh); ++k) {
      const auto lead = static_cast<unsigned>(0x81 + k / kTrailBytes);
      const auto n = static_cast<unsigned>(k % kTrailBytes);
      const unsigned trail = n < 0x3F ? 0x40 + n : 0x41 + n;  // no 7F
      const auto point =
          static_cast<std::size_t>(kTwoByteCodePointHigh[k] << 8 | kTwoByteCodePointLow[k]);
      code[point] = static_cast<std::uint16_t>(lead << 8 | trail);
    }
  }
};

const TwoByteCodes& Codes() {
  static const TwoByteCodes codes;
  return codes;
}

// Peels off digits from the last byte backwards, in bases 10, 126 and 10: 189000 leaves 0, 0, 0
// and 15, giving 90 30 81 30.
Gb18030Bytes FourBytes(std::uint32_t linear) {
  Gb18030Bytes out;
  out.size = 4;
  out.bytes[3] = static_cast<unsigned char>(0x30 + linear % 10);
  linear /= 10;
  out.bytes[2] = static_cast<unsigned char>(0x81 + linear % 126);
  linear /= 126;
  out.bytes[1] = static_cast<unsigned char>(0x30 + linear % 10);
  out.bytes[0] = static_cast<unsigned char>(0x81 + linear / 10);
  return out;
}

}  // namespace

Gb18030Bytes Gb18030Of(char32_t c) {
  Gb18030Bytes out;
  if (c < 0x80) {
    out.size = 1;
    out.bytes[0] = static_cast<unsigned char>(c);
    return out;
  }
  if (encoding::IsSurrogate(c) || c > 0x10FFFF) return out;
  if (c >= 0x10000) return FourBytes(kSupplementaryLinear + (c - 0x10000));
  // Leads start at 81, so 0 is free to mean none.
  if (const std::uint16_t code = Codes().code[c]; code != 0) {
    out.size = 2;
    out.bytes[0] = static_cast<unsigned char>(code >> 8);
    out.bytes[1] = static_cast<unsigned char>(code & 0xFF);
    return out;
  }
  // Finds the first run starting after c, so only the run before it can hold c. The runs must be
  // sorted by `first`.
  const FourByteRun* run =
      std::upper_bound(std::begin(kFourByteRuns), std::end(kFourByteRuns), c,
                       [](char32_t value, const FourByteRun& r) { return value < r.first; });
  if (run == std::begin(kFourByteRuns) || c > (--run)->last) return out;  // none: never so
  return FourBytes(run->linear + (c - run->first));
}

}  // namespace quwei::lookup
