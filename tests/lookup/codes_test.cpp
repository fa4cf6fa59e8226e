#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "lookup/gb18030.h"
#include "lookup/gb2312.h"

namespace quwei::lookup {
namespace {

TEST(Gb2312, HoldsThe682SymbolsAndThe6763Characters) {
  int symbols = 0, characters = 0;
  for (int zone = 0; zone <= 95; ++zone) {
    for (int position = 0; position <= 95; ++position) {
      if (!HoldsCharacter({zone, position})) continue;
      (zone <= 9 ? symbols : characters) += 1;
      EXPECT_TRUE(zone <= 9 || (zone >= 16 && zone <= 87)) << zone;
    }
  }
  EXPECT_EQ(symbols, 682);
  EXPECT_EQ(characters, 6763);
  for (const ZonePosition code :
       {ZonePosition{1, 1}, {2, 17}, {2, 92}, {9, 4}, {9, 79}, {16, 1}, {55, 89}, {87, 94}}) {
    EXPECT_TRUE(HoldsCharacter(code)) << code.zone << " " << code.position;
  }
  for (const ZonePosition code : {ZonePosition{2, 16},
                                  {2, 67},
                                  {4, 84},
                                  {6, 25},
                                  {9, 3},
                                  {9, 80},
                                  {10, 1},
                                  {15, 94},
                                  {55, 90},
                                  {55, 94},
                                  {88, 1}}) {
    EXPECT_FALSE(HoldsCharacter(code)) << code.zone << " " << code.position;
  }
}

TEST(Gb2312, ReadsAndWritesTheThreeForms) {
  const ZonePosition a{16, 1};  // 啊
  EXPECT_EQ(QuweiNumber(a), 1601);
  EXPECT_EQ(GuobiaoCode(a), 0x3021u);
  EXPECT_EQ(NeimaCode(a), 0xB0A1u);
  EXPECT_EQ(FromQuwei(1601), a);
  EXPECT_EQ(FromGuobiao(0x3021), a);
  EXPECT_EQ(FromNeima(0xB0A1), a);
  EXPECT_EQ(FromGbkPair(0xB0, 0xA1), a);
  // The same four digits in two forms are two characters: 3021 is zone 30 position 21 too.
  EXPECT_EQ(FromQuwei(3021), (ZonePosition{30, 21}));
  EXPECT_EQ(FromQuwei(101), (ZonePosition{1, 1}));
  EXPECT_EQ(FromGuobiao(0x7E7E), (ZonePosition{94, 94}));
  EXPECT_EQ(FromNeima(0xFEFE), (ZonePosition{94, 94}));

  // Outside the 94 x 94 grid.
  for (const int number : {0, 100, 1600, 1695, 9501, 10101, -1601}) {
    EXPECT_EQ(FromQuwei(number), std::nullopt) << number;
  }
  for (const unsigned code : {0x2021u, 0x2120u, 0x7F21u, 0x217Fu, 0xB0A1u, 0x13021u}) {
    EXPECT_EQ(FromGuobiao(code), std::nullopt) << std::hex << code;
  }
  for (const unsigned code : {0xA0A1u, 0xA1A0u, 0xFFA1u, 0xA1FFu, 0x3021u, 0x1B0A1u}) {
    EXPECT_EQ(FromNeima(code), std::nullopt) << std::hex << code;
  }
  EXPECT_EQ(FromGbkPair(0x81, 0x40), std::nullopt);
}

std::string Hex(const Gb18030Bytes& gb) {
  std::string hex;
  for (int i = 0; i < gb.size; ++i) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[gb.bytes[static_cast<std::size_t>(i)] >> 4];
    hex += digits[gb.bytes[static_cast<std::size_t>(i)] & 0xF];
  }
  return hex;
}

struct Gb18030Case {
  char32_t codePoint;
  const char* bytes;
};

void ExpectGb18030(std::initializer_list<Gb18030Case> cases) {
  for (const Gb18030Case& c : cases) {
    EXPECT_EQ(Hex(Gb18030Of(c.codePoint)), c.bytes)
        << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

TEST(Gb18030, GivesOneTwoOrFourBytes) {
  ExpectGb18030(
      {
          {U'A', "41"},           {0x0000, "00"},
          {0x007F, "7F"},         {0x554A, "B0A1"},  // 啊
          {0x9555, "E946"},                          // 镕, in GBK
          {0x4E02, "8140"},                          // the first two-byte code
          {0x20AC, "A2E3"},                          // €
          {0xE5E5, "A3A0"},  // a Private Use code point of the two-byte codes
          {0x3000, "A1A1"},       {0x00B7, "A1A4"},  // as GB 18030 maps A1A4 (GB 2312's 0104)
          {0x2014, "A1AA"},       {0xE000, "AAA1"},  // the user-defined areas
          {0xE4C5, "FEFE"},       {0xE4C6, "A140"},
          {0x0080, "81308130"},                          // the first four-byte code
          {0x00A5, "81308436"},   {0xFFFF, "8431A439"},  // the last one of the plane
          {0x10000, "90308130"},  {0x1F600, "9439FC36"},
          {0x10FFFF, "E3329A35"},
      });
  EXPECT_EQ(Gb18030Of(0xD800).size, 0);  // a surrogate is no character
  EXPECT_EQ(Gb18030Of(0xDFFF).size, 0);
  EXPECT_EQ(Gb18030Of(0x110000).size, 0);
}

// What GB 18030-2022 changed from 2005, and what 2005 changed from 2000: each two-byte code that
// went to a standard character took it from the four-byte codes, and the Private Use code point
// that had the two bytes has that character's four-byte code now.
TEST(Gb18030, FollowsThe2022Edition) {
  ExpectGb18030({
      // 2022: vertical forms and ideographs that the two-byte codes now hold.
      {0xFE10, "A6D9"},
      {0xFE12, "A6DA"},
      {0xFE11, "A6DB"},
      {0xFE13, "A6DC"},
      {0xFE14, "A6DD"},
      {0xFE15, "A6DE"},
      {0xFE16, "A6DF"},
      {0xFE17, "A6EC"},
      {0xFE18, "A6ED"},
      {0xFE19, "A6F3"},
      {0x9FB4, "FE59"},
      {0x9FB5, "FE61"},
      {0x9FB6, "FE66"},
      {0x9FB7, "FE67"},
      {0x9FB8, "FE6D"},
      {0x9FB9, "FE7E"},
      {0x9FBA, "FE90"},
      {0x9FBB, "FEA0"},
      // ...and the Private Use code points that held them before.
      {0xE78D, "84318236"},
      {0xE78E, "84318238"},
      {0xE78F, "84318237"},
      {0xE790, "84318239"},
      {0xE791, "84318330"},
      {0xE792, "84318331"},
      {0xE793, "84318332"},
      {0xE794, "84318333"},
      {0xE795, "84318334"},
      {0xE796, "84318335"},
      {0xE81E, "82359037"},
      {0xE826, "82359038"},
      {0xE82B, "82359039"},
      {0xE82C, "82359130"},
      {0xE832, "82359131"},
      {0xE843, "82359132"},
      {0xE854, "82359133"},
      {0xE864, "82359134"},
      // 2005: A8BC is ḿ, and its Private Use code point took ḿ's four bytes.
      {0x1E3F, "A8BC"},
      {0xE7C7, "8135F437"},
      // Unchanged: six two-byte codes stay Private Use, and the six Extension B characters that
      // some conversions gave them have their four-byte codes of the rule.
      {0xE816, "FE51"},
      {0xE817, "FE52"},
      {0xE818, "FE53"},
      {0xE831, "FE6C"},
      {0xE83B, "FE76"},
      {0xE855, "FE91"},
      {0x20087, "95329031"},
      {0x20089, "95329033"},
      {0x200CC, "95329730"},
      {0x215D7, "9536B937"},
      {0x2298F, "9630BA35"},
      {0x241FE, "9635B630"},
  });
}

// The linear number of four bytes, counted from 81 30 81 30.
std::uint32_t Linear(const Gb18030Bytes& gb) {
  return ((static_cast<std::uint32_t>(gb.bytes[0] - 0x81) * 10 + (gb.bytes[1] - 0x30)) * 126 +
          (gb.bytes[2] - 0x81)) *
             10 +
         (gb.bytes[3] - 0x30);
}

// Every code point has a code of its own, and so every code of the standard has one code point:
// 128 of one byte, the 23,940 two-byte codes (lead 81 to FE, trail 40 to 7E and 80 to FE), the
// 39,420 four-byte codes of the plane (linear 0 to 39,419) and those above it, linear from
// 189,000 on, one for each code point, in order.
TEST(Gb18030, IsOneToOneOverAllCodePoints) {
  std::vector<bool> twoByte(65536), fourByteOfThePlane(39420);
  std::size_t ones = 0, twos = 0, fours = 0, supplementary = 0;
  std::uint32_t lastLinear = 0;
  bool inOrder = true;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const Gb18030Bytes gb = Gb18030Of(c);
    if (c >= 0xD800 && c <= 0xDFFF) {
      ASSERT_EQ(gb.size, 0);
      continue;
    }
    const unsigned b0 = gb.bytes[0], b1 = gb.bytes[1], b2 = gb.bytes[2], b3 = gb.bytes[3];
    switch (gb.size) {
      case 1:
        ASSERT_LT(c, 0x80u);
        ASSERT_EQ(b0, c);
        ++ones;
        break;
      case 2: {
        ASSERT_LT(c, 0x10000u) << std::hex << static_cast<unsigned>(c);
        ASSERT_TRUE(b0 >= 0x81 && b0 <= 0xFE && b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F);
        const unsigned code = b0 << 8 | b1;
        ASSERT_FALSE(twoByte[code]) << std::hex << code << " twice";
        twoByte[code] = true;
        ++twos;
        break;
      }
      case 4: {
        ASSERT_TRUE(b0 >= 0x81 && b0 <= 0xFE && b1 >= 0x30 && b1 <= 0x39 && b2 >= 0x81 &&
                    b2 <= 0xFE && b3 >= 0x30 && b3 <= 0x39);
        const std::uint32_t linear = Linear(gb);
        if (c >= 0x10000) {
          ASSERT_EQ(linear, 189000 + (c - 0x10000)) << std::hex << static_cast<unsigned>(c);
          ++supplementary;
          break;
        }
        ASSERT_LT(linear, 39420u) << std::hex << static_cast<unsigned>(c);
        ASSERT_FALSE(fourByteOfThePlane[linear]) << linear << " twice";
        fourByteOfThePlane[linear] = true;
        // In code point order, but for the code points that the editions moved.
        const bool moved =
            c == 0xE7C7 || (c >= 0xE78D && c <= 0xE796) || (c >= 0xE81E && c <= 0xE864);
        if (!moved) {
          inOrder = inOrder && (fours == 0 || linear > lastLinear);
          lastLinear = linear;
        }
        ++fours;
        break;
      }
      default:
        FAIL() << "no code for " << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(ones, 128u);
  EXPECT_EQ(twos, 23940u);
  EXPECT_EQ(fours, 39420u);
  EXPECT_EQ(supplementary, 0x100000u);
  EXPECT_TRUE(inOrder);
}

// The four-byte ranges of the plane where they begin, as the standard's table of them lists its
// first rows and its last one.
TEST(Gb18030, HasTheFourByteRangesOfThePlane) {
  struct Range {
    char32_t first;
    std::uint32_t linear;
  };
  const Range ranges[] = {
      {0x0080, 0},   {0x00A5, 36},  {0x00A9, 38},  {0x00B2, 45},  {0x00B8, 50},   {0x00D8, 81},
      {0x00E2, 89},  {0x00EB, 95},  {0x00EE, 96},  {0x00F4, 100}, {0x00F8, 103},  {0x00FB, 104},
      {0x00FD, 105}, {0x0102, 109}, {0x0114, 126}, {0x011C, 133}, {0xFFE6, 39394}};
  for (const Range& r : ranges) {
    EXPECT_EQ(Linear(Gb18030Of(r.first)), r.linear) << std::hex << static_cast<unsigned>(r.first);
  }
  // The code points just before a range's start have other codes.
  EXPECT_EQ(Gb18030Of(0x00A4).size, 2);  // ¤, A1E8
  EXPECT_EQ(Gb18030Of(0xFFE5).size, 2);  // ￥, A3A4
}

}  // namespace
}  // namespace quwei::lookup
