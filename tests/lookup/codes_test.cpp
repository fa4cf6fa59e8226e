#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lookup/gb18030.h"
#include "lookup/gb2312.h"

namespace quwei {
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

// The code page 936 form matters only where the two agree; the rest comes from the tables and
// the rule above U+FFFF. Every code point is checked against iconv by the quwei-cli tests.
TEST(Gb18030, GivesOneTwoOrFourBytes) {
  struct Case {
    char32_t codePoint;
    std::string gbk;
    const char* bytes;
  };
  const Case cases[] = {
      {U'A', "A", "41"},
      {0x9555, "\xE9\x46", "E946"},      // 镕, as in code page 936
      {0x20AC, "\x80", "A2E3"},          // €: one byte in code page 936
      {0x0080, "?", "81308130"},         // the first four-byte code
      {0xFFFF, "?", "8431A439"},         // the last one of the plane
      {0xE7C7, "\xA8\xBC", "8135F437"},  // code page 936's A8BC is ḿ in GB 18030
      {0x1E3F, "?", "A8BC"},
      {0x10000, "?", "90308130"},
      {0x1F600, "?", "9439FC36"},
      {0x10FFFF, "?", "E3329A35"},
      {0xD800, "?", ""},  // a surrogate is no character
      {0x110000, "?", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Gb18030Of(c.codePoint, c.gbk)), c.bytes)
        << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

}  // namespace
}  // namespace quwei
