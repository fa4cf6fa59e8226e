// Writes src/encoding/codepage_table.inc, the code page 936 table of every build, from this
// system's iconv ("CP936") and the Windows mapping that iconv lacks (the Private Use Area pairs,
// 0x80 and 0xFF): the character of every pair, and the characters whose bytes are not the first
// pair that gives them. Stops with an error where the conversion does something the table cannot
// say. Run by scripts/make-codepage-table, and by the test that checks the committed table.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr char16_t kQuestionMark = u'?';
constexpr char16_t kEuro = 0x20AC;    // the byte 0x80
constexpr char16_t kByteFF = 0xF8F5;  // the byte 0xFF
constexpr unsigned kFirstTrail = 0x40;

// The pairs of the GBK grid that Windows maps to the Private Use Area: the user-defined areas
// (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and the unassigned pairs, U+E000 to U+E864. Each run is
// contiguous both in its pairs (one lead byte) and in its code units.
struct PrivateUseRun {
  std::uint16_t firstPair, lastPair;
  char16_t firstUnit;
};
constexpr PrivateUseRun kPrivateUseRuns[] = {
    {0xA140, 0xA17E, 0xE4C6}, {0xA180, 0xA1A0, 0xE505}, {0xA240, 0xA27E, 0xE526},
    {0xA280, 0xA2A0, 0xE565}, {0xA2AB, 0xA2B0, 0xE766}, {0xA2E3, 0xA2E4, 0xE76C},
    {0xA2EF, 0xA2F0, 0xE76E}, {0xA2FD, 0xA2FE, 0xE770}, {0xA340, 0xA37E, 0xE586},
    {0xA380, 0xA3A0, 0xE5C5}, {0xA440, 0xA47E, 0xE5E6}, {0xA480, 0xA4A0, 0xE625},
    {0xA4F4, 0xA4FE, 0xE772}, {0xA540, 0xA57E, 0xE646}, {0xA580, 0xA5A0, 0xE685},
    {0xA5F7, 0xA5FE, 0xE77D}, {0xA640, 0xA67E, 0xE6A6}, {0xA680, 0xA6A0, 0xE6E5},
    {0xA6B9, 0xA6C0, 0xE785}, {0xA6D9, 0xA6DF, 0xE78D}, {0xA6EC, 0xA6ED, 0xE794},
    {0xA6F3, 0xA6F3, 0xE796}, {0xA6F6, 0xA6FE, 0xE797}, {0xA740, 0xA77E, 0xE706},
    {0xA780, 0xA7A0, 0xE745}, {0xA7C2, 0xA7D0, 0xE7A0}, {0xA7F2, 0xA7FE, 0xE7AF},
    {0xA896, 0xA8A0, 0xE7BC}, {0xA8BC, 0xA8BC, 0xE7C7}, {0xA8BF, 0xA8BF, 0xE7C8},
    {0xA8C1, 0xA8C4, 0xE7C9}, {0xA8EA, 0xA8FE, 0xE7CD}, {0xA958, 0xA958, 0xE7E2},
    {0xA95B, 0xA95B, 0xE7E3}, {0xA95D, 0xA95F, 0xE7E4}, {0xA989, 0xA995, 0xE7E7},
    {0xA997, 0xA9A3, 0xE7F4}, {0xA9F0, 0xA9FE, 0xE801}, {0xAAA1, 0xAAFE, 0xE000},
    {0xABA1, 0xABFE, 0xE05E}, {0xACA1, 0xACFE, 0xE0BC}, {0xADA1, 0xADFE, 0xE11A},
    {0xAEA1, 0xAEFE, 0xE178}, {0xAFA1, 0xAFFE, 0xE1D6}, {0xD7FA, 0xD7FE, 0xE810},
    {0xF8A1, 0xF8FE, 0xE234}, {0xF9A1, 0xF9FE, 0xE292}, {0xFAA1, 0xFAFE, 0xE2F0},
    {0xFBA1, 0xFBFE, 0xE34E}, {0xFCA1, 0xFCFE, 0xE3AC}, {0xFDA1, 0xFDFE, 0xE40A},
    {0xFE50, 0xFE7E, 0xE815}, {0xFE80, 0xFEA0, 0xE844}, {0xFEA1, 0xFEFE, 0xE468},
};

class Converters {
 public:
  Converters() : toGbk_(Open("CP936", "UTF-16LE")), fromGbk_(Open("UTF-16LE", "CP936")) {}

  // The bytes for one unit (a character of the BMP, not a surrogate), or "?".
  std::uint16_t BytesOfUnit(char16_t unit) {
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    unsigned char out[4];
    const std::size_t n = Convert(toGbk_, in, 2, out, sizeof out);
    if (n == 1) return out[0];
    if (n == 2) return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    return kQuestionMark;
  }

  // The unit for one pair, or "?".
  char16_t UnitOfPair(unsigned pair) {
    char in[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    unsigned char out[8];
    const std::size_t n = Convert(fromGbk_, in, 2, out, sizeof out);
    if (n == 2) return static_cast<char16_t>(out[0] | out[1] << 8);
    return kQuestionMark;
  }

 private:
  static iconv_t Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // Without it every Chinese character would silently become "?".
      std::fprintf(stderr, "quwei: iconv cannot convert from %s to %s\n", from, to);
      std::abort();
    }
    return cd;
  }

  // The number of bytes written for the whole of `in`, or 0 if iconv refuses any of it.
  static std::size_t Convert(iconv_t cd, char* in, std::size_t inSize, unsigned char* out,
                             std::size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t outLeft = outSize;
    if (iconv(cd, &in, &inSize, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inSize != 0) {
      return 0;
    }
    return outSize - outLeft;
  }

  iconv_t toGbk_;
  iconv_t fromGbk_;
};

Converters& TheConverters() {
  static Converters converters;
  return converters;
}

// The bytes of one unit (0x80 or above, not a surrogate): below 0x100 one byte, else
// lead << 8 | trail; "?" where code page 936 has none.
std::uint16_t BytesOfUnit(char16_t unit) {
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (unit >= run.firstUnit && unit <= run.firstUnit + (run.lastPair - run.firstPair)) {
      return static_cast<std::uint16_t>(run.firstPair + (unit - run.firstUnit));
    }
  }
  if (unit == kEuro) return 0x80;
  if (unit == kByteFF) return 0xFF;
  return TheConverters().BytesOfUnit(unit);
}

// The unit of one pair (a lead byte and a byte other than 0x00), or "?".
char16_t UnitOfPair(unsigned pair) {
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (pair >= run.firstPair && pair <= run.lastPair) {
      return static_cast<char16_t>(run.firstUnit + (pair - run.firstPair));
    }
  }
  return TheConverters().UnitOfPair(pair);
}

[[noreturn]] void Fail(const char* what, unsigned value) {
  std::fprintf(stderr, "make-codepage-table: %s %04X\n", what, value);
  std::exit(1);
}

}  // namespace

int main() {
  std::printf(
      "// Generated by scripts/make-codepage-table from iconv and the Windows Private Use Area "
      "mapping.\n"
      "constexpr char16_t kUnitOfPair[0x7E * kTrails] = {\n");
  std::map<char16_t, unsigned> firstPair;
  int column = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 1; trail <= 0xFF; ++trail) {
      const char16_t unit = UnitOfPair(lead << 8 | trail);
      if (trail < kFirstTrail || trail == 0xFF) {
        if (unit != u'?') Fail("a pair outside the grid gives a character:", lead << 8 | trail);
        continue;
      }
      if (unit != u'?') firstPair.emplace(unit, lead << 8 | trail);
      std::printf("%s0x%04X,", column == 0 ? "    " : " ", static_cast<unsigned>(unit));
      if (++column == 10) {
        std::printf("\n");
        column = 0;
      }
    }
  }
  std::printf("%s};\n", column == 0 ? "" : "\n");

  std::printf("constexpr UnitBytes kBytesNotByPair[] = {\n");
  firstPair[kEuro] = 0x80;
  firstPair[kByteFF] = 0xFF;
  int exceptions = 0;
  for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // a surrogate is no character
    const unsigned bytes = BytesOfUnit(static_cast<char16_t>(c));
    const auto found = firstPair.find(static_cast<char16_t>(c));
    const unsigned byPair = found == firstPair.end() ? '?' : found->second;
    if (bytes != byPair) {
      std::printf("    {0x%04X, 0x%04X},\n", c, bytes);
      ++exceptions;
    }
  }
  // A table with no entry would be an array of size zero.
  if (exceptions == 0) std::printf("    {u'?', '?'},\n");
  std::printf("};\n");
  return 0;
}
