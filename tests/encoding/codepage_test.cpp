/*
 * Checks the conversions between code page 936, UTF-16 and UTF-8, first with small hand-written
 * tables, then with seeded random input, and last with fingerprints of the whole mapping. Expected
 * UTF-8 mostly comes from Utf8FromUtf16, so the test that holds that function to literal bytes
 * supports the others. Two ways of failing are kept apart: a character or byte that has no
 * counterpart becomes one "?", while invalid UTF-8 stops the conversion and its position is
 * reported. The tests share no state and can run in any order.
 */
#include "encoding/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoding/rules/utf16.h"

namespace quwei {
namespace {

// What GbkFromUtf8 stores in invalidAt when the whole text is valid; 0 would not do, as it means
// that the first byte is already invalid.
constexpr std::size_t kAllValid = std::string_view::npos;

// One text in both encodings. The round-trip test uses it in both directions; the test of broken
// GBK goes only from gbk to utf16, because a "?" cannot give the broken bytes back.
struct BothWays {
  const char* what;
  std::string gbk;
  std::u16string utf16;
};

TEST(CodePage936, ConvertsCharactersBothWays) {
  const BothWays cases[] = {
      {"empty", "", u""},
      {"ASCII and a line break", "a1( )\r\n", u"a1( )\r\n"},
      {"啊", "\xB0\xA1", u"\u554A"},
      {"x中", "x\xD6\xD0", u"x\u4E2D"},
      {"丂, GBK outside GB 2312", "\x81\x40", u"\u4E02"},
      {"€ is the byte 0x80", "\x80", u"\u20AC"},
      {"the byte 0xFF", "\xFF", u"\uF8F5"},
      {"middle dot", "\xA1\xA4", u"\u00B7"},
      {"em dash", "\xA1\xAA", u"\u2014"},
      {"horizontal bar", "\xA8\x44", u"\u2015"},
      {"full-width comma", "\xA3\xAC", u"\uFF0C"},
      {"〇", "\xA9\x96", u"\u3007"},
      {"full-width cent", "\xA1\xE9", u"\uFFE0"},
      {"first user-defined pair", "\xAA\xA1", u"\uE000"},
      {"user-defined pair A140", "\xA1\x40", u"\uE4C6"},
      {"last user-defined pair", "\xFE\xFE", u"\uE4C5"},
      {"the empty code points of zone 55", "\xD7\xFA\xD7\xFE", u"\uE810\uE814"},
      {"unassigned pair A2E3", "\xA2\xE3", u"\uE76C"},
      {"last unassigned pair", "\xFE\xA0", u"\uE864"},
  };
  for (const BothWays& c : cases) {
    EXPECT_EQ(encoding::Utf16FromGbk(c.gbk), c.utf16) << c.what;
    EXPECT_EQ(encoding::GbkFromUtf16(c.utf16), c.gbk) << c.what;
    const std::string utf8 = encoding::Utf8FromUtf16(c.utf16);
    EXPECT_EQ(encoding::Utf8FromGbk(c.gbk), utf8) << c.what;
    // Starts as a position, not as kAllValid, so that a call that leaves it unset fails the check
    // below.
    std::size_t invalidAt = 0;
    EXPECT_EQ(encoding::GbkFromUtf8(utf8, &invalidAt), c.gbk) << c.what;
    EXPECT_EQ(invalidAt, kAllValid) << c.what;
  }
}

// A text that loses something on the way to GBK, so there is no way back to compare. Lone
// surrogates are built from unit values, since a string literal cannot name them.
struct OneWay {
  const char* what;
  std::u16string utf16;
  std::string gbk;
};

TEST(CodePage936, GivesOneQuestionMarkForACharacterItCannotHold) {
  const OneWay cases[] = {
      {"¢: no best fit to ￠", u"\u00A2", "?"},
      {"U+0080", u"\u0080", "?"},
      {"Hangul", u"\uAC00", "?"},
      {"U+FFFD", u"\uFFFD", "?"},
      {"Private Use after the table", u"\uE865", "?"},
      {"a character outside the BMP", u"a\U0001F600b", "a?b"},
      {"two of them", u"\U0001F600\U00020000", "??"},
      {"a lone high surrogate", std::u16string{0xD800, u'A'}, "?A"},
      {"a lone low surrogate", std::u16string{u'A', 0xDC00}, "A?"},
      {"high, then a pair", std::u16string{0xD800, 0xD800, 0xDC00}, "??"},
  };
  for (const OneWay& c : cases) {
    EXPECT_EQ(encoding::GbkFromUtf16(c.utf16), c.gbk) << c.what;
    // The UTF-8 route must agree even for a lone surrogate: Utf8FromUtf16 writes it as U+FFFD,
    // which the code page does not hold either, so {0xD800, 'A'} still ends as "?A".
    EXPECT_EQ(encoding::GbkFromUtf8(encoding::Utf8FromUtf16(c.utf16)), c.gbk)
        << c.what << " (from UTF-8)";
  }
}

TEST(CodePage936, GivesAQuestionMarkForWhatIsNoGbkCharacter) {
  const BothWays cases[] = {
      {"a lead byte at the end", "a\xB0", u"a?"},
      {"a lead byte alone", "\xFE", u"?"},
      {"a lead byte takes the next byte even if it is no trail byte", "\x81\x20z", u"?z"},
      {"lead byte, 0x7F", "\x81\x7F", u"?"},
      {"lead byte, 0xFF", "\x81\xFF", u"?"},
      {"a lead byte does not take 0x00", std::string("\x81\0a", 3), std::u16string{u'?', 0, u'a'}},
  };
  // A lead byte and the byte it takes give one "?" together: 81 20 7A becomes "?z". With 0x00
  // after it the lead byte stands alone, so 81 00 61 gives three units.
  for (const BothWays& c : cases) {
    EXPECT_EQ(encoding::Utf16FromGbk(c.gbk), c.utf16) << c.what;
    EXPECT_EQ(encoding::Utf8FromGbk(c.gbk), encoding::Utf8FromUtf16(c.utf16)) << c.what;
  }
}

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::string gbk;  // what is converted: everything before the first invalid sequence
  // Offset of the first byte of the invalid sequence, not of the byte that broke it: in 61 E5 95
  // 7A it is 1, where E5 stands.
  std::size_t invalidAt;
  // True only if the text ends inside a sequence that more bytes could still complete. 61 E5 95 is
  // cut short; with "z" after it, the same sequence is plainly invalid.
  bool cutShort;
};

TEST(CodePage936, StopsAtTheFirstInvalidUtf8Sequence) {
  const Utf8Case cases[] = {
      {"valid", "a\xE5\x95\x8A", "a\xB0\xA1", kAllValid, false},
      {"four bytes, one character", "\xF0\x9F\x98\x80!", "?!", kAllValid, false},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "?", kAllValid, false},
      {"U+D7FF", "\xED\x9F\xBF", "?", kAllValid, false},
      {"a stray continuation byte", "ab\x80z", "ab", 2, false},
      {"overlong NUL", "a\xC0\x80", "a", 1, false},
      {"overlong, three bytes", "\xE0\x9F\xBF", "", 0, false},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", "", 0, false},
      {"a surrogate", "x\xED\xA0\x80", "x", 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "", 0, false},
      {"F5", "\xF5\x80\x80\x80", "", 0, false},
      {"FF", "\xE5\x95\x8A\xFF", "\xB0\xA1", 3, false},
      {"cut off by the end", "a\xE5\x95", "a", 1, true},
      {"four bytes cut off by the end", "\xF0\x9F\x98", "", 0, true},
      {"cut off by ASCII", "a\xE5\x95z", "a", 1, false},
      {"cut off by a lead byte", "a\xE5\xE5\x95\x8A", "a", 1, false},
      {"the first of two", "\xC1\xBF \xFE", "", 0, false},
  };
  for (const Utf8Case& c : cases) {
    std::size_t invalidAt = 0;
    EXPECT_EQ(encoding::GbkFromUtf8(c.utf8, &invalidAt), c.gbk) << c.what;
    EXPECT_EQ(invalidAt, c.invalidAt) << c.what;
    // Starts as the opposite of the expected answer, so a call that does not set it fails.
    bool cutShort = !c.cutShort;
    // ValidUtf8Prefix returns a length where GbkFromUtf8 reports a position, so kAllValid has to
    // be turned into the size of the text.
    EXPECT_EQ(encoding::ValidUtf8Prefix(c.utf8, &cutShort),
              c.invalidAt == kAllValid ? c.utf8.size() : c.invalidAt)
        << c.what;
    EXPECT_EQ(cutShort, c.cutShort) << c.what;
  }
}

TEST(CodePage936, Utf16AndUtf8OfTheSameText) {
  EXPECT_EQ(encoding::Utf8FromUtf16(u"a\u554A\u20AC\U0001F600"),
            "a\xE5\x95\x8A\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(encoding::Utf16FromUtf8("a\xE5\x95\x8A\xE2\x82\xAC\xF0\x9F\x98\x80"),
            u"a\u554A\u20AC\U0001F600");
  // Low before high is no pair, so each unit becomes its own U+FFFD, three bytes EF BF BD.
  EXPECT_EQ(encoding::Utf8FromUtf16(std::u16string{u'a', 0xDC00, 0xD800}),
            "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The streaming caller converts whatever it has, keeps what was not read, and goes on.
TEST(CodePage936, PiecesOfAStreamJoinToTheWhole) {
  const std::string utf8 =
      encoding::Utf8FromUtf16(u"a\u554A\u20AC\U0001F600\r\n\u4E2D\uE000z\u00A2");
  const std::string whole = encoding::GbkFromUtf8(utf8);
  for (std::size_t cut = 0; cut <= utf8.size(); ++cut) {
    // The size of the UTF-8 is room enough, because no character takes more bytes in GBK than in
    // UTF-8.
    std::string out(utf8.size(), '\0');
    const encoding::ConvertedBytes first =
        encoding::GbkFromUtf8Into(std::string_view(utf8).substr(0, cut), out.data());
    // The longest unfinished sequence is three bytes of four. With a cut at 10, the character
    // outside the BMP that starts at 7 stays unread, and 10 - 7 = 3.
    EXPECT_LE(cut - first.read, 3u) << cut;  // only an unfinished sequence is left
    // Goes on from first.read, not from the cut, so the bytes left over are seen again together
    // with their continuation; the output goes on right behind what was written.
    const encoding::ConvertedBytes rest = encoding::GbkFromUtf8Into(
        std::string_view(utf8).substr(first.read), out.data() + first.written);
    EXPECT_EQ(rest.read, utf8.size() - first.read);
    out.resize(first.written + rest.written);
    EXPECT_EQ(out, whole) << cut;
  }
  // The literal is split because "\xFAb" would read the b as one more hex digit.
  const std::string gbk =
      "a\xB0\xA1\x80\xFF\xD7\xFA"
      "b";
  const std::string utf8Whole = encoding::Utf8FromGbk(gbk);
  // Only cuts between characters. 2 and 6 fall inside a pair, and Utf8FromGbkInto keeps no lead
  // byte back: it would turn the half pair into "?".
  for (std::size_t cut : {0, 1, 3, 4, 5, 7, 8}) {
    std::string out(encoding::kUtf8PerGbkByte * gbk.size(), '\0');
    std::size_t n = encoding::Utf8FromGbkInto(std::string_view(gbk).substr(0, cut), out.data());
    n += encoding::Utf8FromGbkInto(std::string_view(gbk).substr(cut), out.data() + n);
    out.resize(n);
    EXPECT_EQ(out, utf8Whole) << cut;
  }
}

// Where a text of code page 936 may be cut so that its pieces convert as the whole: the pieces
// of a stream (a lead byte at the end waits for more) and pieces of a size (a pair stays whole).
TEST(CodePage936, CutsCodePage936TextBetweenCharacters) {
  // atEnd tells whether the text is complete: a lead byte in last place then counts as a
  // character, otherwise it is held back. limit is the most bytes a piece may have, and whole is
  // the expected length of the piece.
  struct Case {
    const char* what;
    std::string gbk;
    bool atEnd;
    std::size_t limit;
    std::size_t whole;
  };
  const std::size_t kAll = std::string_view::npos;
  const Case cases[] = {
      {"empty", "", false, kAll, 0},
      {"pairs and ASCII", "a\xB0\xA1\x81\x40z", false, kAll, 6},
      {"a lead byte last, more to come", "a\xB0\xA1\xB0", false, kAll, 3},
      {"a lead byte last, the end", "a\xB0\xA1\xB0", true, kAll, 4},
      {"a lead byte takes any byte", "\x81\x0A\xFE\x7F\xB0", false, kAll, 4},
      {"but 0x00", std::string("\xB0\0\xB0", 3), false, kAll, 2},
      {"0x80 and 0xFF are single", "\x80\xFF", false, kAll, 2},
      {"a limit between two pairs", "\xB0\xA1\xB0\xA2", true, 2, 2},
      {"a limit inside a pair", "\xB0\xA1\xB0\xA2", true, 3, 2},
      {"a limit inside a pair, the end beyond", "a\xB0\xA1", false, 2, 1},
      {"a limit beyond the text", "a\xB0", true, 9, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoding::WholeGbkPrefix(c.gbk, c.atEnd, c.limit), c.whole) << c.what;
  }
  std::mt19937 random(5);
  std::string gbk;
  for (int i = 0; i < 4000; ++i) {
    const unsigned r = random() % 8;
    // Half of the draws are lead bytes 0x81 to 0xFE and one in eight is 0x00, the byte a lead byte
    // does not take; the rest are arbitrary. The fixed seed repeats the same text on every run.
    gbk.push_back(r == 0  ? '\0'
                  : r < 5 ? static_cast<char>(0x81 + random() % 0x7E)
                          : static_cast<char>(random() % 0x100));
  }
  const std::u16string whole = encoding::Utf16FromGbk(gbk);
  // Starts at 2, the length of a pair, so every piece holds at least one character and the loop
  // below advances.
  for (std::size_t limit = 2; limit < 40; ++limit) {
    std::u16string pieces;
    for (std::string_view rest = gbk; !rest.empty();) {
      // atEnd is true even for pieces from the middle: the limit does the cutting, and a lone lead
      // byte at the very end must still be handed out or the loop would not finish.
      const std::size_t n = encoding::WholeGbkPrefix(rest, /*atEnd=*/true, limit);
      pieces += encoding::Utf16FromGbk(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    EXPECT_EQ(pieces, whole) << limit;
  }
  for (std::size_t cut = 0; cut <= 200; ++cut) {
    const std::size_t n =
        encoding::WholeGbkPrefix(std::string_view(gbk).substr(0, cut), /*atEnd=*/false);
    EXPECT_GE(n + 1, cut);  // at most a lead byte waits
    EXPECT_EQ(encoding::Utf16FromGbk(gbk.substr(0, n)) + encoding::Utf16FromGbk(gbk.substr(n)),
              whole)
        << cut;
  }
}

// Random bytes and units, many of them lead bytes, surrogates and continuation bytes, into
// buffers of exactly the room the functions ask for (a sanitizer build sees any write beyond).
TEST(CodePage936, TakesAnyInputIntoExactlyTheRoomItAsksFor) {
  std::mt19937 random(9);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 40, '\0');
    for (char& b : bytes) {
      const auto r = random() % 8;
      // A quarter of the draws are 0x80 to 0xFF, a quarter exactly 0x80, which is both the euro
      // sign and a UTF-8 continuation byte, and an eighth 0xFF; the rest are arbitrary.
      b = static_cast<char>(r < 2   ? 0x80 + random() % 0x80
                            : r < 4 ? 0x80
                            : r < 5 ? 0xFF
                                    : random() % 256);
    }
    std::u16string units(random() % 20, u'\0');
    for (char16_t& u : units)
      u = static_cast<char16_t>(random() % 2 ? 0xD800 + random() % 0x800 : random() % 0x10000);

    const std::vector<char> exact(bytes.begin(), bytes.end());  // nothing readable beyond it
    const std::string_view input(exact.data(), exact.size());
    std::vector<char> utf8(encoding::kUtf8PerGbkByte * bytes.size());
    utf8.resize(encoding::Utf8FromGbkInto(input, utf8.data()));
    // The direct conversion must equal the one by way of UTF-16, broken pairs included.
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()),
              encoding::Utf8FromUtf16(encoding::Utf16FromGbk(bytes)));
    EXPECT_EQ(encoding::ValidUtf8Prefix({utf8.data(), utf8.size()}), utf8.size());

    // One byte of room for each byte of input, although a GBK character may take two: it then had
    // at least two in UTF-8.
    std::vector<char> gbk(bytes.size());
    const encoding::ConvertedBytes converted = encoding::GbkFromUtf8Into(input, gbk.data());
    EXPECT_EQ(converted.read, encoding::ValidUtf8Prefix(bytes));
    EXPECT_LE(converted.written, converted.read);

    const std::string fromUnits = encoding::GbkFromUtf16(units);
    EXPECT_LE(fromUnits.size(), 2 * units.size());
    EXPECT_EQ(encoding::GbkFromUtf8(encoding::Utf8FromUtf16(units)), fromUnits);
  }
}

// FNV-1a over 16-bit values.
std::uint32_t Fingerprint(const std::vector<std::uint16_t>& values) {
  std::uint32_t hash = 2166136261u;
  for (std::uint16_t v : values) {
    // Low byte first by shifting, so the result does not depend on the machine's byte order; the
    // product wraps modulo 2^32, as the hash requires.
    hash = (hash ^ (v & 0xFF)) * 16777619u;
    hash = (hash ^ (v >> 8)) * 16777619u;
  }
  return hash;
}

// The fingerprints are those of the Windows conversion of code page 936 (taken from this test on
// the Windows build); the native build must give the same table.
TEST(CodePage936, EveryPairOfTheGbkGridIsACharacterThatComesBack) {
  std::string pairs;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      pairs.push_back(static_cast<char>(lead));
      pairs.push_back(static_cast<char>(trail));
    }
  }
  const std::u16string units = encoding::Utf16FromGbk(pairs);
  // 126 lead bytes times 190 trail bytes, 0x7F left out, is 23940 pairs, each of which gives
  // exactly one UTF-16 unit.
  ASSERT_EQ(units.size(), 23940u);
  EXPECT_EQ(units.find(u'?'), std::u16string::npos);
  // Getting the same bytes back also shows that no two pairs share a character. Compared inside
  // EXPECT_TRUE, a failure does not print both texts of 47880 bytes.
  EXPECT_TRUE(encoding::GbkFromUtf16(units) == pairs);
  EXPECT_EQ(Fingerprint({units.begin(), units.end()}), 2856098793u)
      << "the mapping differs from Windows'";
}

TEST(CodePage936, EveryBmpCharacterGivesItsBytesOrOneQuestionMark) {
  std::u16string units;
  // char32_t lets the counter pass 0xFFFF and end the loop; a 16-bit one would wrap to 0. Starting
  // at 0x80 leaves out the real "?", so a "?" in the output can only mean a character that is not
  // held.
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (!encoding::IsSurrogate(c)) units.push_back(static_cast<char16_t>(c));
  }
  const std::string gbk = encoding::GbkFromUtf16(units);
  std::vector<std::uint16_t> bytesOfEach;
  std::size_t held = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b >= 0x81 && b <= 0xFE) {
      // The ++i takes the trail byte along, so that a pair becomes one value, as B0 A1 becomes
      // 0xB0A1.
      bytesOfEach.push_back(
          static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(gbk[++i])));
      ++held;
    } else {
      bytesOfEach.push_back(b);
      held += b != '?';
    }
  }
  // One result for each character is what lets the loop below use the same index for units,
  // bytesOfEach and back, so a mismatch ends the test here.
  ASSERT_EQ(bytesOfEach.size(), units.size());
  EXPECT_EQ(held, 23942u);  // every pair of the grid, €, and U+F8F5
  std::u16string back = encoding::Utf16FromGbk(gbk);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (bytesOfEach[i] != '?') {
      EXPECT_EQ(back[i], units[i]) << std::hex << int{units[i]};
    }
  }
  // The "?" entries are hashed as well, so the value also fixes which characters the code page
  // lacks.
  EXPECT_EQ(Fingerprint(bytesOfEach), 2343464378u) << "the mapping differs from Windows'";
}

}  // namespace
}  // namespace quwei
