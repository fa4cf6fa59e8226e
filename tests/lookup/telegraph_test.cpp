// The telegraph codes, the 通用规范汉字表 and the suggestions as the table has them, and the texts
// built on them: --form's block and --explain's readings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/character_codes.h"
#include "lookup/gb2312.h"
#include "lookup/telegraph.h"

namespace quwei::lookup {
namespace {

std::string Codes(std::u32string_view text, TelegraphBook book) {
  std::string out;
  for (const char32_t c : text) {
    if (!out.empty()) out += " ";
    const std::string code = TelegraphText(TelegraphCodesOf(c, book));
    out += code.empty() ? "-" : code;
  }
  return out;
}

// Unihan 15.0's figures, which Unihan 15.1 keeps.
TEST(TelegraphTable, HasTheCountsOfUnihan) {
  int mainlandCharacters = 0, mainlandCodes = 0, taiwanCharacters = 0, taiwanCodes = 0;
  int standardList[4] = {};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const TelegraphCodes m = TelegraphCodesOf(c, TelegraphBook::kMainland);
    const TelegraphCodes t = TelegraphCodesOf(c, TelegraphBook::kTaiwan);
    mainlandCharacters += m.count > 0;
    mainlandCodes += m.count;
    taiwanCharacters += t.count > 0;
    taiwanCodes += t.count;
    ++standardList[StandardListLevel(c)];
  }
  EXPECT_EQ(mainlandCodes, 7078);
  EXPECT_EQ(mainlandCharacters, 7078);
  EXPECT_EQ(taiwanCodes, 9026);
  EXPECT_EQ(taiwanCharacters, 9024);
  EXPECT_EQ(standardList[1], 3500);
  EXPECT_EQ(standardList[2], 3000);
  EXPECT_EQ(standardList[3], 1605);

  // GB 2312's characters, found from their code points through GB 18030's table.
  int characters = 0, withMainland = 0, withBoth = 0, differing = 0;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    const CharacterCodes codes = CodesOf(c);
    if (!codes.gb2312 || codes.gb2312->zone < 16) continue;
    ++characters;
    withMainland += codes.mainland.count > 0;
    if (codes.mainland.count == 0 || codes.taiwan.count == 0) continue;
    ++withBoth;
    differing += codes.mainland != codes.taiwan;
  }
  EXPECT_EQ(characters, 6763);
  EXPECT_EQ(withMainland, 6377);
  EXPECT_EQ(withBoth, 4144);
  EXPECT_EQ(differing, 290);
}

// Published examples, and codes that pages on the web get wrong (中 is 0022; 0023 is 丰).
TEST(TelegraphTable, GivesThePublishedCodes) {
  struct Case {
    std::u32string text;
    TelegraphBook book;
    std::string codes;
  };
  const Case cases[] = {
      {U"中文信息", TelegraphBook::kMainland, "0022 2429 0207 1873"},
      {U"萧爱国", TelegraphBook::kMainland, "5618 1947 0948"},
      {U"陳大文", TelegraphBook::kTaiwan, "7115 1129 2429"},
      {U"中丰覃", TelegraphBook::kMainland, "0022 0023 6009"},
      {U"捡", TelegraphBook::kMainland, "-"},
      {U"個个", TelegraphBook::kTaiwan, "0222 0020"},  // as typed: 個 is never read as 个
      {U"個", TelegraphBook::kMainland, "-"},
      {U"塵", TelegraphBook::kTaiwan, "1057 7775"},  // one of the two with two codes
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(c.text, c.book), c.codes);
  EXPECT_EQ(CharacterOfTelegraphCode(22, TelegraphBook::kMainland), U'中');
  EXPECT_EQ(CharacterOfTelegraphCode(23, TelegraphBook::kMainland), U'丰');
  EXPECT_EQ(CharacterOfTelegraphCode(7775, TelegraphBook::kTaiwan), U'塵');
  EXPECT_EQ(CharacterOfTelegraphCode(10000, TelegraphBook::kTaiwan), std::nullopt);
  EXPECT_FALSE(UnihanVersion().empty());
}

TEST(FormBlock, GivesTheFormsCodesAndNotes) {
  EXPECT_EQ(FormBlock("张 三"),
            "字\t区位码\t大陆\t台湾\n"
            "张\t5337\t1728\t----\n"
            "三\t4093\t0005\t0005\n");
  const std::string block = FormBlock("王玥喆張张");
  EXPECT_NE(block.find("玥\t0000\t"), std::string::npos) << block;
  EXPECT_NE(block.find("喆\t0000\t"), std::string::npos) << block;
  EXPECT_NE(block.find("注：玥 不在 GB 2312 中，表上的区位码按规定填 0000。"), std::string::npos);
  EXPECT_NE(block.find("注：喆 在《通用规范汉字表》中（三级字），但不在 GB 2312 中。"),
            std::string::npos);
  // 張 keeps 0000: its simplified character is a suggestion, never its code.
  EXPECT_NE(block.find("張\t0000\t----\t1728\n"), std::string::npos) << block;
  EXPECT_NE(block.find("注：張 是繁体字，GB 2312 中的简体字是 张（5337）；仅供参考"),
            std::string::npos);
  EXPECT_EQ(block.find("張\t5337"), std::string::npos);
  EXPECT_NE(block.find("注：玥 的大陆电码 8819 与台湾电码 8760 不同。"), std::string::npos);
  EXPECT_EQ(FormBlock(" \t　"), "");
  // A character that comes twice is noted once.
  const std::string twice = FormBlock("玥玥");
  EXPECT_EQ(twice.find("注：玥 不在"), twice.rfind("注：玥 不在"));
}

TEST(Explain, GivesEveryReadingWithItsSteps) {
  struct Case {
    const char* question;
    std::vector<const char*> lines;  // each must be in the explanation
  };
  const Case cases[] = {
      {"DFC2",
       {"作机内码：DFH − 80H = 5FH，C2H − 80H = 42H → 国标码 5F42H；5FH − 20H = 3FH = 63 区，"
        "42H − 20H = 22H = 34 位 → 区位码 6334 → 呗",
        "作区位码：不是"}},
      {"祝", {"机内码：57H + 80H = D7H，23H + 80H = A3H → D7A3"}},
      {"座", {"区位码：第 55 区第 89 位 → 5589", "→ 5779\n", "→ D7F9\n"}},
      {"大", {"→ 2083\n", "14H + 20H = 34H，53H + 20H = 73H → 3473\n", "→ B4F3\n"}},
      {"3021",
       {"作区位码：第 30 区第 21 位 → 镜",
        "作国标码：30H − 20H = 10H = 16 区，21H − 20H = 01H = 1 位 → 区位码 1601 → 啊",
        "作机内码：不是：机内码的两个字节都在 A1H 到 FEH 之间，30H、21H 都小于 A1H",
        "作大陆电码：3021 → 毒", "作台湾电码：3021 → 毒"}},
      {"0x3473",
       {"作国标码：34H − 20H = 14H = 20 区，73H − 20H = 53H = 83 位 → 区位码 2083 → 大",
        "作区位码：不是：写成了十六进制"}},
      {"ｂ４ｆ３Ｈ", {"→ 区位码 2083 → 大", "作大陆电码：不是：写成了十六进制"}},
      {"２０８３", {"作区位码：第 20 区第 83 位 → 大"}},
      {"5590", {"作区位码：第 55 区第 90 位 → GB 2312 在这里没有字"}},
  };
  for (const Case& c : cases) {
    const Explanation e = Explain(c.question);
    EXPECT_TRUE(e.problems.empty()) << c.question;
    for (const char* line : c.lines) {
      EXPECT_NE(e.text.find(line), std::string::npos) << c.question << ": " << line << "\n"
                                                      << e.text;
    }
  }
  // B4F3 is no 区位码 and no telegraph code, and it is only one thing: a 机内码.
  const Explanation b4f3 = Explain("B4F3");
  EXPECT_EQ(b4f3.text.find("作国标码：不是"), b4f3.text.find("作国标码："));
}

TEST(Explain, NamesTokensThatAreNoCode) {
  const Explanation e = Explain("2083, 12345 0x12 ZZZZ 9F9F");
  ASSERT_EQ(e.problems.size(), 4U) << e.text;
  EXPECT_EQ(e.problems[0], "12345 is not a code of four digits or hex digits");
  EXPECT_EQ(e.problems[1], "0x12 is not a code of four digits or hex digits");
  EXPECT_EQ(e.problems[2], "ZZZZ is not a code of four digits or hex digits");
  EXPECT_EQ(e.problems[3], "9F9F is no character in any form");
  EXPECT_NE(e.text.find("作区位码：第 20 区第 83 位 → 大"), std::string::npos);
}

}  // namespace
}  // namespace quwei::lookup
