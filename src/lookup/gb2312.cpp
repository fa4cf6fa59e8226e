/*
 * Converts the numeric forms of a GB 2312 code to a zone and position, and tells which of those
 * places are filled. Each conversion only takes off its own offset and leaves the range check to
 * Grid, so a result may still name an empty place.
 */
#include "lookup/gb2312.h"

namespace quwei::lookup {
namespace {

struct Positions {
  int first, last;
};

// The positions that hold a symbol, zone by zone (1 to 9), as runs.
constexpr Positions kSymbolRuns[9][3] = {
    {{1, 94}},                       // punctuation
    {{17, 66}, {69, 78}, {81, 92}},  // numbered forms, Roman numerals
    {{1, 94}},                       // full-width ASCII
    {{1, 83}},                       // hiragana
    {{1, 86}},                       // katakana
    {{1, 24}, {33, 56}},             // Greek
    {{1, 33}, {49, 81}},             // Cyrillic
    {{1, 26}, {37, 73}},             // pinyin letters, bopomofo
    {{4, 79}},                       // box drawing
};

bool InGrid(int zone, int position) {
  return zone >= 1 && zone <= kZonesPerSet && position >= 1 && position <= kZonesPerSet;
}

std::optional<ZonePosition> Grid(int zone, int position) {
  if (!InGrid(zone, position)) return std::nullopt;
  return ZonePosition{zone, position};
}

}  // namespace

bool HoldsCharacter(ZonePosition code) {
  if (!InGrid(code.zone, code.position)) return false;
  if (code.zone <= 9) {
    // Zones with fewer than three runs leave {0, 0} entries, which match nothing because InGrid
    // has already refused position 0.
    for (const Positions& run : kSymbolRuns[code.zone - 1]) {
      if (code.position >= run.first && code.position <= run.last) return true;
    }
    return false;
  }
  if (code.zone < 16 || code.zone > 87) return false;
  // The 72 zones of 94 positions, less these five, make 6,763.
  return !(code.zone == 55 && code.position >= 90);
}

std::optional<ZonePosition> FromQuwei(int number) {
  if (number < 0) return std::nullopt;
  // 1601 gives zone 16, position 1; 1600 fails on position 0.
  return Grid(number / 100, number % 100);
}

std::optional<ZonePosition> FromGuobiao(unsigned code) {
  if (code > 0xFFFF) return std::nullopt;
  // The casts come before the subtraction, so a byte below 0x20 goes negative and is refused
  // instead of wrapping round.
  return Grid(static_cast<int>(code >> 8) - 0x20, static_cast<int>(code & 0xFF) - 0x20);
}

std::optional<ZonePosition> FromNeima(unsigned code) {
  if (code > 0xFFFF) return std::nullopt;
  return Grid(static_cast<int>(code >> 8) - 0xA0, static_cast<int>(code & 0xFF) - 0xA0);
}

std::optional<ZonePosition> FromGbkPair(unsigned char lead, unsigned char trail) {
  // Both bytes are promoted to int: a lead of 0x81 gives -31, which is no zone.
  return Grid(lead - 0xA0, trail - 0xA0);
}

}  // namespace quwei::lookup
