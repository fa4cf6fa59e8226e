#include "lookup/query.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/zone_code_table.h"

namespace quwei::lookup {
namespace {

struct QueryCase {
  const char* what;
  std::string input;
  std::string expected;
};

// GBK bytes of the characters used below.
#define A1 "\xB0\xA1"     // 啊 1601
#define A2 "\xB0\xA2"     // 阿 1602
#define ZH "\xD6\xD0"     // 中 5448
#define WEN "\xCE\xC4"    // 文 4636
#define ZHANG "\xD5\xC5"  // 张 5337
#define SAN "\xC8\xFD"    // 三 4093
#define LI "\xC0\xEE"     // 李 3278
#define SI "\xCB\xC4"     // 四 4336
#define NI "\xC4\xE3"     // 你 3667
#define HAO "\xBA\xC3"    // 好 2635
#define SHI "\xCA\xC0"    // 世 4232
#define JIE "\xBD\xE7"    // 界 2971

// The rule written out once more, independently of the library: code page 936's characters, the
// entry of each character of the table (its two bytes from B0 to F7 and A1 to FE), a space after
// every character.
std::string ByTheRule(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size();) {
    const auto b = static_cast<unsigned char>(input[i]);
    const auto t = i + 1 < input.size() ? static_cast<unsigned char>(input[i + 1]) : 0u;
    const bool lead = b >= 0x81 && b <= 0xFE;
    const bool trail = t >= 0x40 && t <= 0xFE && t != 0x7F;
    const bool two = (lead && trail) || (b == '\r' && t == '\n');
    if (two && b >= 0xB0 && b <= 0xF7 && t >= 0xA1) {
      const int zone = b - 0xA0, position = t - 0xA0;
      out += input.substr(i, 2);
      out += '(';
      out += static_cast<char>('0' + zone / 10);
      out += static_cast<char>('0' + zone % 10);
      out += static_cast<char>('0' + position / 10);
      out += static_cast<char>('0' + position % 10);
      out += ')';
    }
    out += ' ';
    i += two ? 2 : 1;
  }
  return out;
}

// ComposeResult, its size and ComposeInto: all one result.
void ExpectComposes(const std::string& input, const std::string& expected, const char* what) {
  EXPECT_EQ(ComposeResult(input), expected) << what;
  EXPECT_EQ(ComposedSize(input), expected.size()) << what;
  std::string out(expected.size() + 16, '\0');
  EXPECT_EQ(ComposeInto(input, out.data()), expected.size()) << what;
  EXPECT_EQ(out.substr(0, expected.size()), expected) << what;
}

// Runs `test` once with each way of composing that the build and the processor have, and leaves
// the way chosen as it was.
template <typename Test>
void OnEveryPath(Test test) {
  const ComposePath chosen = ChosenComposePath();
  const std::pair<ComposePath, const char*> paths[] = {{ComposePath::Portable, "portable"},
                                                       {ComposePath::Sse2, "SSE2"},
                                                       {ComposePath::Avx2, "AVX2"}};
  for (const auto& [path, name] : paths) {
    if (!ChooseComposePath(path)) continue;
    SCOPED_TRACE(name);
    test();
  }
  ChooseComposePath(chosen);
}

TEST(ComposePath, TheFastestAvailableIsChosenAndEachCanBeForced) {
  const ComposePath chosen = ChosenComposePath();
  EXPECT_TRUE(ComposePathAvailable(ComposePath::Portable));
  EXPECT_TRUE(ComposePathAvailable(chosen));
  if (ComposePathAvailable(ComposePath::Avx2)) {
    EXPECT_EQ(chosen, ComposePath::Avx2);
  } else if (ComposePathAvailable(ComposePath::Sse2)) {
    EXPECT_EQ(chosen, ComposePath::Sse2);
  }
  for (const ComposePath path : {ComposePath::Portable, ComposePath::Sse2, ComposePath::Avx2}) {
    EXPECT_EQ(ChooseComposePath(path), ComposePathAvailable(path));
    EXPECT_EQ(ChosenComposePath(), ComposePathAvailable(path) ? path : chosen);
    ChooseComposePath(chosen);
  }
}

// The cases, and the edges of the rule. Every case is also the literal search's result.
TEST(ComposeResult, GivesEveryCharacterItsPieceOrNothingAndASpace) {
  OnEveryPath([&] {
    const QueryCase cases[] = {
        {"two characters", A1 A2, A1 "(1601) " A2 "(1602) "},
        {"zhongwen", ZH WEN, ZH "(5448) " WEN "(4636) "},
        {"empty input", "", ""},
        {"the table's character D7 FA, its entry 5590", "\xD7\xFA", "\xD7\xFA(5590) "},
        // A one-byte character gives a space and shifts nothing.
        {"x中", "x" ZH, " " ZH "(5448) "},
        {"a中文", "a" ZH WEN, " " ZH "(5448) " WEN "(4636) "},
        {"张三 李四: two names, one space", ZHANG SAN " " LI SI,
         ZHANG "(5337) " SAN "(4093)  " LI "(3278) " SI "(4336) "},
        // Hello 你好，世界！⏎x中 😀你好 A啊, as the input box gives it: CR LF, the emoji a "?".
        {"Hello 你好，世界！⏎x中 😀你好 A啊",
         "Hello " NI HAO "\xA3\xAC" SHI JIE "\xA3\xA1\r\nx" ZH " ?" NI HAO " A" A1,
         "      " NI "(3667) " HAO "(2635)  " SHI "(4232) " JIE "(2971)    " ZH "(5448)   " NI
         "(3667) " HAO "(2635)   " A1 "(1601) "},
        {"the digit 1", "1", " "},
        {"digits 1 and 6", "16", "  "},
        {"digits between characters", A1 "1601" A2, A1 "(1601)     " A2 "(1602) "},
        {"( alone", "(", " "},
        {") then 啊", ")" A1, " " A1 "(1601) "},
        {"( and 1", "(1", "  "},
        {"9 and 0", "90", "  "},
        {"1 and )", "1)", "  "},
        {"啊(1601) typed in", A1 "(1601)", A1 "(1601)       "},
        {"two ASCII letters", "ab", "  "},
        {"three spaces", "   ", "   "},
        {"a then 啊", "a" A1, " " A1 "(1601) "},
        {"啊 a 阿", A1 "a" A2, A1 "(1601)  " A2 "(1602) "},
        {"啊😀阿: the emoji is one ?", A1 "?" A2, A1 "(1601)  " A2 "(1602) "},
        {"same character twice", A1 A1, A1 "(1601) " A1 "(1601) "},
        // Characters of two bytes that are not in the table.
        {"full-width comma between", A1 "\xA3\xAC" A2, A1 "(1601)  " A2 "(1602) "},
        {"GBK outside GB 2312 (丂)", A1 "\x81\x40" A2, A1 "(1601)  " A2 "(1602) "},
        {"full-width letter", "\xA3\xC1", " "},
        {"ling (〇)", "\xA9\x96", " "},
        {"trail byte 80", "\x81\x80", " "},
        {"zone 88", "\xF8\xA1" A1, " " A1 "(1601) "},
        {"zone 15", "\xAF\xFE" A1, " " A1 "(1601) "},
        // Line breaks: CR LF one character, a lone CR or LF one too.
        {"CR LF between", A1 "\r\n" A2, A1 "(1601)  " A2 "(1602) "},
        {"LF between", A1 "\n" A2, A1 "(1601)  " A2 "(1602) "},
        {"CR between", A1 "\r" A2, A1 "(1601)  " A2 "(1602) "},
        {"LF CR", "\n\r", "  "},
        {"CR CR LF", "\r\r\n", "  "},
        {"CR LF LF", "\r\n\n", "  "},
        {"a CR at the end", A1 "\r", A1 "(1601)  "},
        // Lead bytes without a trail byte.
        {"a lead byte alone at the end", A1 "\xB0", A1 "(1601)  "},
        {"a lead byte alone", "\xB0", " "},
        {"a lead byte before a digit",
         "\xB0"
         "1" A1,
         "  " A1 "(1601) "},
        {"a lead byte before 7F", "\xB0\x7F" A1, "  " A1 "(1601) "},
        {"a lead byte before FF", "\xB0\xFF" A1, "  " A1 "(1601) "},
        {"FF, then 啊", "\xFF" A1, " " A1 "(1601) "},
        {"80, then 啊", "\x80" A1, " " A1 "(1601) "},
        {"a trail byte that is a lead byte", "\xB0\xB0\xA1", "\xB0\xB0(1616)  "},
        {"a lead byte before CR LF", "\xB0\r\n" A1, "  " A1 "(1601) "},
    };
    for (const QueryCase& c : cases) {
      ExpectComposes(c.input, c.expected, c.what);
      EXPECT_EQ(ComposeResultBySearch(c.input), c.expected) << c.what << " (by search)";
      EXPECT_EQ(ByTheRule(c.input), c.expected) << c.what << " (the test's rule)";
    }
  });
}

TEST(ComposeResult, CutsCharactersAsCodePage936Does) {
  EXPECT_EQ(CharacterSize(A1, 0), 2u);
  EXPECT_EQ(CharacterSize(A1, 1), 1u);  // from its second byte on, a lead byte alone
  EXPECT_EQ(CharacterSize("a" A1, 0), 1u);
  EXPECT_EQ(CharacterSize("\r\n", 0), 2u);
  EXPECT_EQ(CharacterSize("\n\r", 0), 1u);
  EXPECT_EQ(CharacterSize("\x81\x40", 0), 2u);
  EXPECT_EQ(CharacterSize("\x81\x3F", 0), 1u);
  EXPECT_EQ(CharacterSize("\x81\x7F", 0), 1u);
  EXPECT_EQ(CharacterSize("\x81\xFE", 0), 2u);
  EXPECT_EQ(CharacterSize("\x81\xFF", 0), 1u);
  EXPECT_EQ(CharacterSize("\x80\x40", 0), 1u);
  EXPECT_EQ(CharacterSize("\xFF\x40", 0), 1u);
}

TEST(ComposeResult, GivesTheWholeTableBackForItsCharactersInOrder) {
  OnEveryPath([&] {
    std::string characters, expected;
    for (std::size_t at = 0; at < kZoneCodeTable.size(); at += kEntrySize) {
      characters.append(kZoneCodeTable.substr(at, 2));
      expected.append(kZoneCodeTable.substr(at, kEntrySize)).append(" ");
    }
    const std::string result = ComposeResult(characters);
    EXPECT_EQ(result.size(), 60912u);
    EXPECT_TRUE(result == expected);
  });
}

// Every character there is, of one byte and of two, alone and after a character; every last single
// byte, after a character of either size: the index gives exactly what the literal search gives.
// Then every pair once more inside texts long enough for the block-wise paths, on each path: each
// pair followed by "a" (a character start after it, whatever the pair was), and the pairs that
// are characters one after the other (16 to a block), both also one byte further on.
TEST(ComposeResult, IndexAgreesWithTheLiteralSearchForEveryCharacter) {
  for (int first = 1; first < 256; ++first) {
    const std::string single(1, static_cast<char>(first));
    for (const std::string& input : {single, A1 + single, "a" + single, single + A1}) {
      const std::string literal = ComposeResultBySearch(input);
      ASSERT_EQ(ComposeResult(input), literal) << std::hex << first;
      ASSERT_EQ(ComposedSize(input), literal.size()) << std::hex << first;
      ASSERT_EQ(ByTheRule(input), literal) << std::hex << first;
    }
    std::string eachThenA, eachThenAResult, characters, charactersResult;
    for (int second = 1; second < 256; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      for (const std::string& input : {pair, pair + "\xB0", "a" + pair}) {
        const std::string literal = ComposeResultBySearch(input);
        ASSERT_EQ(ComposeResult(input), literal) << std::hex << first << " " << second;
        ASSERT_EQ(ComposedSize(input), literal.size()) << std::hex << first << " " << second;
        ASSERT_EQ(ByTheRule(input), literal) << std::hex << first << " " << second;
        if (input == pair && CharacterSize(pair, 0) == 2) {
          characters += pair;
          charactersResult += literal;
        }
      }
      eachThenA += pair + "a";
      eachThenAResult += ByTheRule(pair + "a");  // the rule, checked against the search above
    }
    OnEveryPath([&] {
      for (const auto& [input, expected] :
           {std::pair{eachThenA, eachThenAResult}, std::pair{characters, charactersResult}}) {
        ASSERT_EQ(ComposeResult(input), expected) << std::hex << first;
        ASSERT_EQ(ComposedSize(input), expected.size()) << std::hex << first;
        ASSERT_EQ(ComposeResult("a" + input), " " + expected) << std::hex << first;
        ASSERT_EQ(ComposedSize("a" + input), expected.size() + 1) << std::hex << first;
      }
    });
  }
}

// Random texts of every kind of byte, of lengths around the places where the composition changes
// its way (blocks of 64 bytes, pieces of 8 KiB, the one-pass limit of 1 MiB), against the rule.
std::string RandomText(std::mt19937& random, std::size_t size, int kind) {
  // Kinds: any bytes; mostly characters of the table; mostly lead bytes; mostly CR and LF; prose.
  static const char kSome[] = "\r\n a1(\x81\x40\x7F\xFF\x80\xB0\xA1";
  std::string text;
  while (text.size() < size) {
    const auto r = static_cast<unsigned>(random());
    switch (kind) {
      case 0:
        text.push_back(static_cast<char>(r % 255 + 1));
        break;
      case 1:
        if (r % 8 != 0) {
          text.push_back(static_cast<char>(0xB0 + r % 72));
          text.push_back(static_cast<char>(0xA1 + (r >> 8) % 94));
        } else {
          text.push_back(kSome[(r >> 8) % (sizeof kSome - 1)]);
        }
        break;
      case 2:
        text.push_back(static_cast<char>(r % 4 != 0 ? 0x81 + r % 126 : r % 255 + 1));
        break;
      case 3:
        text.push_back(kSome[r % (sizeof kSome - 1)]);
        break;
      default:  // as prose: long runs of two-byte characters, now and then one byte between them
        if (r % 61 == 0) {
          text.push_back(kSome[(r >> 8) % (sizeof kSome - 1)]);
        } else if (r % 11 == 0) {
          text.append((r >> 8) % 2 ? "\xA3\xAC" : "\x81\x40");  // a full-width comma, GBK's first
        } else {
          text.push_back(static_cast<char>(0xB0 + r % 72));
          text.push_back(static_cast<char>(0xA1 + (r >> 8) % 94));
        }
        break;
    }
  }
  text.resize(size);
  return text;
}

TEST(ComposeResult, LongAndRandomInputGivesWhatTheRuleGives) {
  OnEveryPath([&] {
    std::mt19937 random(16);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
    for (std::size_t n = 8150; n <= 8260; ++n) sizes.push_back(n);
    for (const std::size_t n : {16383u, 16384u, 16385u, 100000u, 1u << 20, (1u << 20) + 1})
      sizes.push_back(n);
    for (const std::size_t n : sizes) {
      for (int kind = 0; kind < 5; ++kind) {
        const std::string input = RandomText(random, n, kind);
        const std::string expected = ByTheRule(input);
        ASSERT_TRUE(ComposeResult(input) == expected) << n << " bytes, kind " << kind;
        ASSERT_EQ(ComposedSize(input), expected.size()) << n << " bytes, kind " << kind;
        // Into room of exactly the result's size: nothing is written past it.
        std::string into(expected.size() + 32, '\x7F');
        ASSERT_EQ(ComposeInto(input, into.data()), expected.size()) << n << " bytes, kind " << kind;
        ASSERT_TRUE(into == expected + std::string(32, '\x7F')) << n << " bytes, kind " << kind;
      }
    }
    // Above the one-pass limit the result is sized first.
    for (int kind = 0; kind < 5; ++kind) {
      const std::string input = RandomText(random, (3u << 20) + 7, kind);
      const std::string expected = ByTheRule(input);
      EXPECT_TRUE(ComposeResult(input) == expected) << "kind " << kind;
      EXPECT_EQ(ComposedSize(input), expected.size()) << "kind " << kind;
    }
  });
}

// A character across the place where one piece or block ends and the next begins.
TEST(ComposeResult, CharactersAcrossPiecesAreWhole) {
  OnEveryPath([&] {
    for (std::size_t before = 0; before < 8300; before += before < 300 || before > 8100 ? 1 : 97) {
      for (const std::string tail : {A1 "a", "\r\n" A1, "\xB0", "\r", A1 A2 A1 A2}) {
        const std::string input = std::string(before, 'a') + tail;
        ASSERT_EQ(ComposeResult(input), ByTheRule(input)) << before;
        const std::string odd = std::string(before, '\xB0') + tail;  // all lead bytes, pairs
        ASSERT_EQ(ComposeResult(odd), ByTheRule(odd)) << before;
      }
    }
  });
}

// Streamed in pieces cut anywhere, with the byte that ComposeSome leaves put in front of the next
// piece, the input gives the result of the whole.
std::string Streamed(const std::string& input, const std::vector<std::size_t>& cuts) {
  std::string result, carried;
  std::size_t from = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const bool atEnd = k == cuts.size();
    const std::size_t to = atEnd ? input.size() : cuts[k];
    const std::string piece = carried + input.substr(from, to - from);
    std::string out((piece.size() + 1) / 2 * 9, '\0');
    const ComposedPart part = ComposeSome(piece, out.data(), atEnd);
    EXPECT_GE(part.read + 1, piece.size());
    if (atEnd) {
      EXPECT_EQ(part.read, piece.size());
    }
    result.append(out, 0, part.written);
    carried = piece.substr(part.read);
    from = to;
  }
  return result;
}

TEST(ComposeSome, PiecesJoinToTheWhole) {
  OnEveryPath([&] {
    std::mt19937 random(1601);
    for (int round = 0; round < 400; ++round) {
      const std::string input = RandomText(random, random() % 400, round % 5);
      const std::string expected = ByTheRule(input);
      for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        ASSERT_EQ(Streamed(input, {cut}), expected) << "cut at " << cut;
      }
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at < input.size(); at += 1 + random() % 9) cuts.push_back(at);
      ASSERT_EQ(Streamed(input, cuts), expected);
    }
    // What waits: a lead byte that starts a character, a CR; nothing else.
    char out[32];
    EXPECT_EQ(ComposeSome(A1 "\xB0", out, false).read, 2u);
    EXPECT_EQ(ComposeSome(A1 "\r", out, false).read, 2u);
    EXPECT_EQ(ComposeSome(A1 "a", out, false).read, 3u);
    EXPECT_EQ(ComposeSome("\xB0\xB0", out, false).read, 2u);  // one character, whole
    EXPECT_EQ(ComposeSome("\xB0\x30\xB0", out, false).read, 2u);
    EXPECT_EQ(ComposeSome(A1 "\xB0", out, true).read, 3u);
    const ComposedPart part = ComposeSome(A1 "\xB0", out, true);
    EXPECT_EQ(std::string(out, part.written), A1 "(1601)  ");
  });
}

}  // namespace
}  // namespace quwei::lookup
