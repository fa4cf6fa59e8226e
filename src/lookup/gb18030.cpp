#include "lookup/gb18030.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quwei {
namespace {

struct FourByteRun {
  char32_t first, last;
  std::uint32_t linear;  // of `first`: the four bytes counted from 81 30 81 30
};
struct TwoByteRun {
  char32_t first, last;
  std::uint16_t code;  // of `first`; the others follow it (no run crosses a trail byte 0x7F)
};

#include "lookup/gb18030_table.inc"

// Above U+FFFF the four-byte codes run on from 90 30 81 30.
constexpr std::uint32_t kSupplementaryLinear = 189000;

template <typename Run, std::size_t N>
const Run* Find(const Run (&runs)[N], char32_t c) {
  const Run* run = std::upper_bound(std::begin(runs), std::end(runs), c,
                                    [](char32_t value, const Run& r) { return value < r.first; });
  if (run == std::begin(runs)) return nullptr;
  --run;
  return c <= run->last ? run : nullptr;
}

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

Gb18030Bytes TwoBytes(unsigned code) {
  Gb18030Bytes out;
  out.size = 2;
  out.bytes[0] = static_cast<unsigned char>(code >> 8);
  out.bytes[1] = static_cast<unsigned char>(code & 0xFF);
  return out;
}

}  // namespace

Gb18030Bytes Gb18030Of(char32_t c, std::string_view gbk) {
  if (c < 0x80) {
    Gb18030Bytes out;
    out.size = 1;
    out.bytes[0] = static_cast<unsigned char>(c);
    return out;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {};
  if (const TwoByteRun* run = Find(kTwoByteRuns, c)) return TwoBytes(run->code + (c - run->first));
  if (c >= 0x10000) return FourBytes(kSupplementaryLinear + (c - 0x10000));
  if (const FourByteRun* run = Find(kFourByteRuns, c))
    return FourBytes(run->linear + (c - run->first));
  // Everything else has its two bytes of code page 936.
  if (gbk.size() != 2) return {};
  return TwoBytes(static_cast<unsigned char>(gbk[0]) << 8 | static_cast<unsigned char>(gbk[1]));
}

}  // namespace quwei
