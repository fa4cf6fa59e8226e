#include "lookup/zone_code_table.h"

#include <gtest/gtest.h>

#include <string>

#include "lookup/text.h"

namespace quwei::lookup {
namespace {

std::string Entry(int k) {
  return std::string(kZoneCodeTable.substr((k - 1) * 8, 8));
}

TEST(ZoneCodeTable, HasEveryEntryOfTheGridOnce) {
  EXPECT_EQ(kZoneCodeTable.size(), 54144u);
  EXPECT_EQ(kEntryCount, 6768);
  EXPECT_EQ(Entry(1), "\xB0\xA1(1601)");     // 啊
  EXPECT_EQ(Entry(6768), "\xF7\xFE(8794)");  // 齄
  // 中 (D6 D0, zone 54, position 48) is entry 3,620 at text position 28,953.
  EXPECT_EQ(Entry(3620), "\xD6\xD0(5448)");
  EXPECT_EQ(SearchText(kZoneCodeTable, "\xD6\xD0"), 28953);
  for (int p = 90; p <= 94; ++p) {  // the five empty code points of zone 55
    const int k = (55 - 16) * 94 + p;
    EXPECT_EQ(Entry(k),
              std::string("\xD7") + static_cast<char>(0xA0 + p) + "(55" + std::to_string(p) + ")");
  }
}

TEST(ZoneCodeTable, AlternatesOneCharacterAndSixAsciiBytes) {
  for (int k = 1; k <= kEntryCount; ++k) {
    const std::string e = Entry(k);
    const int zone = 16 + (k - 1) / 94, position = 1 + (k - 1) % 94;
    ASSERT_EQ(static_cast<unsigned char>(e[0]), 0xA0 + zone) << k;
    ASSERT_EQ(static_cast<unsigned char>(e[1]), 0xA0 + position) << k;
    const std::string code =
        "(" + std::to_string(zone) + (position < 10 ? "0" : "") + std::to_string(position) + ")";
    ASSERT_EQ(e.substr(2), code) << k;
  }
  EXPECT_EQ(kZoneCodeTable.back(), ')');
}

TEST(ZoneCodeTable, HoldsNoCharacterOfZonesOneToFifteen) {
  EXPECT_EQ(SearchText(kZoneCodeTable, "\xA3\xAC"), -1);  // full-width comma
  EXPECT_EQ(SearchText(kZoneCodeTable, "\xA2\xD9"), -1);  // circled digit one
  // Each character of the grid is found at its own entry and nowhere else.
  for (int k = 1; k <= kEntryCount; ++k) {
    ASSERT_EQ(SearchText(kZoneCodeTable, Entry(k).substr(0, 2)), 8 * k - 7) << k;
  }
}

}  // namespace
}  // namespace quwei::lookup
