#include "lookup/query.h"

#include <gtest/gtest.h>

#include <string>

#include "lookup/zone_code_table.h"

namespace quwei {
namespace {

struct QueryCase {
  const char* what;
  std::string input;
  std::string expected;
};

// GBK bytes of the characters used below.
#define A1 "\xB0\xA1"   // 啊 1601
#define A2 "\xB0\xA2"   // 阿 1602
#define ZH "\xD6\xD0"   // 中 5448
#define WEN "\xCE\xC4"  // 文 4636

TEST(ComposeResult, GivesEachPairItsPieceAndASpace) {
  const QueryCase cases[] = {
      {"two characters", A1 A2, A1 "(1601) " A2 "(1602) "},
      {"zhongwen", ZH WEN, ZH "(5448) " WEN "(4636) "},
      {"empty input", "", ""},
      {"full-width comma between", A1 "\xA3\xAC" A2, A1 "(1601)  " A2 "(1602) "},
      {"GBK outside GB 2312 (丂)", A1 "\x81\x40" A2, A1 "(1601)  " A2 "(1602) "},
      {"full-width letter", "\xA3\xC1", " "},
      {"ling (〇)", "\xA9\x96", " "},
      {"two ASCII letters", "ab", " "},
      {"a single letter", "a", " "},
      {"three spaces", "   ", "  "},
      {"line break between", A1 "\r\n" A2, A1 "(1601)  " A2 "(1602) "},
      {"a then 啊", "a" A1, "  "},
      {"啊 a 阿", A1 "a" A2, A1 "(1601)   "},
      {"x then 中", "x" ZH, " \xD0\xA1(4801) "},
      {"a then 中文", "a" ZH WEN, " \xD0\xCE(4846) \xC4\xA1(3601) "},
      {"digit 1 alone", "1", "1601)" A2 "( "},
      {"digits 1 and 6", "16", "1601)" A2 "( "},
      {"( alone", "(", "(1601)" A2 " "},
      {") then 啊", ")" A1, ")" A2 "(1602  "},
      {"same character twice", A1 A1, A1 "(1601) " A1 "(1601) "},
      {"( and 1", "(1", "(1601)" A2 " "},
      {"( and 0", "(0", " "},
      {"9 and 0", "90", "90)\xB0\xFB(16 "},
      {"1 and )", "1)", "1)" A2 "(160 "},
      {"last byte 6", "ab6", " 601)" A2 "(1 "},
      {"last byte 0", "ab0", " 01)" A2 "(16 "},
      {"last byte )", "ab)", " )" A2 "(1602 "},
      {"empty code point D7 FA", "\xD7\xFA", "\xD7\xFA(5590) "},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(ComposeResult(c.input), c.expected) << c.what;
    EXPECT_EQ(ComposeResultBySearch(c.input), c.expected) << c.what << " (by search)";
    EXPECT_EQ(ComposedSize(c.input), c.expected.size()) << c.what;
  }
}

TEST(ComposeResult, GivesTheWholeTableBackForItsCharactersInOrder) {
  std::string characters, expected;
  for (std::size_t at = 0; at < kZoneCodeTable.size(); at += kEntrySize) {
    characters.append(kZoneCodeTable.substr(at, 2));
    expected.append(kZoneCodeTable.substr(at, kEntrySize)).append(" ");
  }
  const std::string result = ComposeResult(characters);
  EXPECT_EQ(result.size(), 60912u);
  EXPECT_TRUE(result == expected);
}

// Every pair that can occur, and every last single byte, gives through the index exactly the piece
// that the scan of the table gives.
TEST(ComposeResult, IndexAgreesWithTheScanForEveryPossiblePair) {
  for (int first = 1; first < 256; ++first) {
    for (int second = 1; second < 256; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      const std::string piece = MidText(kZoneCodeTable, SearchText(kZoneCodeTable, pair), 8);
      ASSERT_EQ(ComposeResult(pair), piece + " ") << std::hex << first << " " << second;
    }
    const std::string single(1, static_cast<char>(first));
    const std::string piece = MidText(kZoneCodeTable, SearchText(kZoneCodeTable, single), 8);
    ASSERT_EQ(ComposeResult(single), piece + " ") << std::hex << first;
  }
}

// The same pieces when the pairs come in one long input (ComposeInto takes a faster way while
// many pairs remain), in two orders, each pair checked above on its own.
TEST(ComposeResult, LongInputGivesThePiecesOfItsPairsOneByOne) {
  for (const bool reversed : {false, true}) {
    std::string input, expected;
    for (int n = 0; n < 65536; ++n) {
      const int key = reversed ? 65535 - n : n;
      if ((key >> 8) == 0 || (key & 0xFF) == 0) continue;  // a text holds no zero byte
      const std::string pair{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
      input += pair;
      expected += ComposeResult(pair);
    }
    input += "6";
    expected += "601)" A2 "(1 ";
    EXPECT_TRUE(ComposeResult(input) == expected) << (reversed ? "reversed" : "in order");
    EXPECT_EQ(ComposedSize(input), expected.size());
  }
}

}  // namespace
}  // namespace quwei
