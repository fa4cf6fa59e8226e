#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/byte_query.h"
#include "cli/code_decoder.h"
#include "cli/code_explainer.h"
#include "cli/code_table.h"
#include "cli/gbk_sink.h"
#include "cli/line_query.h"
#include "cli/name_form.h"
#include "cli/output.h"
#include "cli/random_lines.h"
#include "cli/read_ahead.h"
#include "cli/unicode_input.h"
#include "cli/utf8_compose.h"
#include "cli/workers.h"
#include "encoding/codepage.h"
#include "lookup/gb2312.h"
#include "lookup/query.h"

namespace quwei::cli {
namespace {

// Cuts `text` into pieces: of the sizes given, repeated; or, for an empty list, seeded random
// sizes from 1 to 9.
std::vector<std::string_view> Cut(std::string_view text, const std::vector<std::size_t>& sizes) {
  std::vector<std::string_view> pieces;
  std::mt19937 random(7);
  std::size_t k = 0;
  while (!text.empty()) {
    const std::size_t size = sizes.empty() ? 1 + random() % 9 : sizes[k++ % sizes.size()];
    pieces.push_back(text.substr(0, size));
    text.remove_prefix(pieces.back().size());
  }
  return pieces;
}

Output::Writer AppendTo(std::string& sent) {
  return [&sent](std::string_view bytes, std::string&) {
    sent.append(bytes);
    return true;
  };
}

// What the default mode gives for a UTF-8 text that is valid: every line, without LF or CR LF,
// converted, composed and converted back; one line out for each line in.
std::string ExpectedLines(std::string_view utf8) {
  std::string expected;
  while (!utf8.empty()) {
    std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    expected += encoding::Utf8FromGbk(lookup::ComposeResult(encoding::GbkFromUtf8(line))) + "\n";
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
  }
  return expected;
}

std::string LongLine(std::size_t characters) {
  return test::MixedLine(characters, 11, u'a', 20);
}

struct Fed {
  std::string out;
  bool ok;
  Place invalidAt;
};

Fed FeedLines(std::string_view input, const std::vector<std::size_t>& sizes,
              Workers* workers = nullptr) {
  Fed fed;
  Output output(AppendTo(fed.out));
  LineQuery query(output, workers);
  query.BeginSource({"in", 0});
  fed.ok = true;
  for (std::string_view piece : Cut(input, sizes)) {
    if (!query.Take(piece)) {
      fed.ok = false;
      break;
    }
  }
  if (fed.ok) fed.ok = query.Finish();
  output.Flush();
  fed.invalidAt = query.InvalidAt().value_or(Place{});
  return fed;
}

TEST(LineQuery, GivesTheSameLinesHoweverTheInputIsCut) {
  const std::string input =
      "\xE5\x95\x8A\xE9\x98\xBF\n"  // 啊阿
      "x\xE4\xB8\xAD\r\n"           // x中, CR LF
      "\n"
      "a\rb\n"                                    // a CR inside a line is a character of it
      "\xF0\x9F\x98\x80\xE5\x95\x8A\n"            // one "?" then 啊
      + LongLine(200000) + "\r\n" +               // longer than a line piece
      LongLine(70001) + "\n" + "\xE4\xB8\xAD\r";  // last line, no LF
  const std::string expected = ExpectedLines(input);
  ASSERT_EQ(expected.substr(0, 50),
            "\xE5\x95\x8A(1601) \xE9\x98\xBF(1602) \n \xE4\xB8\xAD(5448) \n\n   \n "
            "\xE5\x95\x8A(1601) \n");
  for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{
           {input.size()}, {1}, {}, {2, 3}, {4093}, {65536}, {65537, 1}, {300000}}) {
    const Fed fed = FeedLines(input, sizes);
    EXPECT_TRUE(fed.ok);
    EXPECT_TRUE(fed.out == expected)
        << "pieces of " << sizes.size() << " sizes, first " << (sizes.empty() ? 0 : sizes[0]);
  }
}

TEST(LineQuery, EndsEachLineAndTheLastOneWithoutALineFeed) {
  EXPECT_EQ(FeedLines("", {1}).out, "");
  EXPECT_EQ(FeedLines("\n", {1}).out, "\n");
  EXPECT_EQ(FeedLines("\r\n\r\n", {1}).out, "\n\n");
  EXPECT_EQ(FeedLines("\xE5\x95\x8A", {1}).out, "\xE5\x95\x8A(1601) \n");
  // A CR that no LF follows at the end belongs to the line: 啊 and the CR alone.
  EXPECT_EQ(FeedLines("\xE5\x95\x8A\r", {1}).out, "\xE5\x95\x8A(1601)  \n");
}

TEST(LineQuery, StopsAtInvalidUtf8AndSaysWhere) {
  struct Case {
    const char* what;
    std::string input;
    std::uint64_t offset;
    std::string out;  // the lines before the one that holds it
  };
  const Case cases[] = {
      {"a stray continuation byte", "\xE5\x95\x8A\nab\x80z\n", 6, "\xE5\x95\x8A(1601) \n"},
      {"an overlong sequence", "\xC0\x80", 0, ""},
      {"a sequence that ASCII cuts", "ab\n\xE5\x95z\nzz\n", 3, "  \n"},
      {"a sequence that the end cuts", "\xE5\x95\x8A\n\xE5\x95", 4, "\xE5\x95\x8A(1601) \n"},
      {"a surrogate", "a\n\n\xED\xA0\x80", 3, " \n\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::size_t>& sizes :
         std::vector<std::vector<std::size_t>>{{c.input.size()}, {1}, {2}, {}}) {
      const Fed fed = FeedLines(c.input, sizes);
      EXPECT_FALSE(fed.ok) << c.what;
      EXPECT_EQ(fed.invalidAt.offset, c.offset) << c.what;
      EXPECT_EQ(fed.invalidAt.source, "in") << c.what;
      EXPECT_EQ(fed.out, c.out) << c.what << ", pieces of " << (sizes.empty() ? 0 : sizes[0]);
    }
  }
}

// The composition straight from UTF-8 against converting, composing and converting back, for
// every code point but the surrogates, CR and LF (which end lines and are tested above), in runs
// of 4096, so that a difference names its run.
TEST(ComposeUtf8, GivesWhatTheTwoConversionsGiveForEveryCodePoint) {
  for (char32_t first = 0; first < 0x110000; first += 4096) {
    std::string utf8;
    for (char32_t c = first; c < first + 4096; ++c) {
      if (c == '\n' || c == '\r' || (c >= 0xD800 && c <= 0xDFFF)) continue;
      if (c < 0x80) {
        utf8.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        utf8 += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      }
    }
    const std::string expected =
        encoding::Utf8FromGbk(lookup::ComposeResult(encoding::GbkFromUtf8(utf8)));
    std::string out(Utf8ComposedRoom(utf8.size()), '\0');
    const Utf8Composed composed = ComposeUtf8(utf8, out.data(), true);
    ASSERT_EQ(composed.stop, Utf8Stop::kEnd);
    ASSERT_EQ(composed.read, utf8.size());
    out.resize(composed.written);
    ASSERT_TRUE(out == expected) << "code points from U+" << std::hex
                                 << static_cast<unsigned>(first);
  }
}

// Pieces large enough to be composed in parts on four threads: the same lines, in order; and at
// invalid UTF-8 in a part, the lines of the parts before and of that part before it, no more.
TEST(LineQuery, GivesTheSameLinesOnSeveralThreads) {
  Workers workers(4);
  std::string input;
  for (unsigned k = 0; input.size() < (9 << 20); ++k) {
    input += test::MixedLine(1 + k % 3000, k, u'a', 7) + (k % 5 == 0 ? "\r\n" : "\n");
  }
  input += test::MixedLine(500, 1, u'a', 7);  // a last line without LF
  const std::string expected = ExpectedLines(input);
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{input.size()}, {3 << 20, 1}, {(2 << 20) + 7}}) {
    const Fed fed = FeedLines(input, sizes, &workers);
    EXPECT_TRUE(fed.ok);
    EXPECT_TRUE(fed.out == expected) << "pieces of " << sizes[0];
  }
  // A stray continuation byte at the start of a line some 6 MiB in.
  const std::size_t lineStart = input.find('\n', 6 << 20) + 1;
  std::string bad = input;
  bad.insert(lineStart, "\x80");
  const Fed fed = FeedLines(bad, {bad.size()}, &workers);
  EXPECT_FALSE(fed.ok);
  EXPECT_EQ(fed.invalidAt.offset, lineStart);
  EXPECT_TRUE(fed.out == ExpectedLines(input.substr(0, lineStart)));
}

// Parts that take very different times: each delivered in order, from its own slot, which no part
// after it has written over; never more than the window composed ahead; and a delivery that says
// stop ends the run once the parts begun have finished.
TEST(Workers, DeliverEachPartInOrderWithinTheWindow) {
  Workers workers(4);
  constexpr std::size_t kParts = 300, kWindow = 5;
  for (const std::size_t stopAt : {kParts, std::size_t{37}}) {
    std::vector<std::size_t> slots(kWindow, kParts);
    std::atomic<std::size_t> delivered{0}, running{0}, ahead{0}, composed{0};
    std::vector<std::size_t> order;
    workers.RunInOrder(
        kParts, kWindow,
        [&](std::size_t k, std::size_t slot) {
          ++running;
          if (k >= delivered + kWindow) ++ahead;
          volatile unsigned spin = 0;
          for (unsigned i = 0; i < (k * 7919 % 13) * 20000; ++i) spin = spin + i;
          slots[slot] = k;
          ++composed;
          --running;
        },
        [&](std::size_t k, std::size_t slot) {
          order.push_back(slots[slot] == k ? k : kParts + k);
          ++delivered;
          return k != stopAt;
        });
    EXPECT_EQ(running, 0u) << "parts still composed after the run";
    EXPECT_EQ(ahead, 0u) << "parts composed beyond the window";
    const std::size_t expectedCount = std::min(kParts, stopAt + 1);
    ASSERT_EQ(order.size(), expectedCount);
    for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], k) << "stop at " << stopAt;
    EXPECT_LE(composed, expectedCount + kWindow);
  }
}

// A reader that gives at most `most` bytes a call of `data`, then fails if `failure` is set.
ReadAhead::Reader ReaderOf(const std::string& data, std::size_t most, std::string failure = {}) {
  auto at = std::make_shared<std::size_t>(0);
  return [&data, most, failure, at](char* buffer, std::size_t size, std::string& error) -> long {
    if (*at == data.size()) {
      if (failure.empty()) return 0;
      error = failure;
      return -1;
    }
    const std::size_t n = std::min({size, most, data.size() - *at});
    std::memcpy(buffer, data.data() + *at, n);
    *at += n;
    return static_cast<long>(n);
  };
}

// Whole pieces, each but the last full, and all of them however the reads come; a failure after
// the bytes before it; and an end before the last piece is taken.
TEST(ReadAhead, GivesWholePiecesInOrderThenTheEndOrTheFailure) {
  std::string data;
  std::mt19937 random(5);
  for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(random()));
  struct Case {
    std::size_t dataSize, piece, most;
    const char* failure;
  };
  for (const Case& c : {Case{100000, 4096, 100000, ""}, Case{100000, 4096, 999, ""},
                        Case{8192, 4096, 3000, ""}, Case{0, 4096, 10, ""},
                        Case{100000, 7000, 1234, "disk gone"}, Case{0, 10, 10, "disk gone"}}) {
    const std::string input = data.substr(0, c.dataSize);
    ReadAhead ahead(ReaderOf(input, c.most, c.failure), c.piece);
    std::string got, error;
    std::string_view piece;
    bool ok = true;
    while ((ok = ahead.Next(piece, error)) && !piece.empty()) {
      EXPECT_TRUE(piece.size() == c.piece || got.size() + piece.size() == input.size())
          << "a short piece before the end";
      got.append(piece);
    }
    EXPECT_TRUE(got == input) << c.dataSize << " bytes in pieces of " << c.piece;
    EXPECT_EQ(ok, std::string(c.failure).empty());
    EXPECT_EQ(error, c.failure);
    EXPECT_FALSE(ahead.Next(piece, error) && !piece.empty()) << "a piece after the end";
  }
  // Left after its first piece, while the rest is being read: it stops.
  const std::string big(1 << 20, 'x');
  ReadAhead ahead(ReaderOf(big, 100), 4096);
  std::string_view piece;
  std::string error;
  EXPECT_TRUE(ahead.Next(piece, error));
  EXPECT_EQ(piece.size(), 4096u);
}

std::string FeedBytes(std::string_view input, const std::vector<std::size_t>& sizes,
                      Workers* workers) {
  std::string out;
  Output output(AppendTo(out));
  const auto sink = RawSink(output);
  ByteQuery query(*sink, workers);
  for (std::string_view piece : Cut(input, sizes)) EXPECT_TRUE(query.Take(piece));
  query.Finish();
  sink->Flush();
  return out;
}

TEST(ByteQuery, ComposesTheWholeInputHoweverItIsCut) {
  std::string input;
  std::mt19937 random(3);
  for (int i = 0; i < 300001; ++i) input.push_back(static_cast<char>(1 + random() % 255));
  input += "\xB0\xA1\r\n\xD6";  // CR LF, and a lead byte alone at the end
  const std::string expected = lookup::ComposeResult(input);
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{input.size()}, {1}, {}, {3, 4}, {65535}}) {
    EXPECT_TRUE(FeedBytes(input, sizes, nullptr) == expected)
        << "pieces of " << (sizes.empty() ? 0 : sizes[0]);
  }
  // Large pieces, composed in parts on four threads, cut after line feeds.
  Workers fourThreads(4);
  std::string large;
  while (large.size() < (5 << 20)) large += input;
  const std::string largeExpected = lookup::ComposeResult(large);
  for (const std::size_t size : {large.size(), std::size_t{(2 << 20) + 3}}) {
    EXPECT_TRUE(FeedBytes(large, {size}, &fourThreads) == largeExpected) << "pieces of " << size;
  }
}

struct Decoded {
  std::string out;
  std::vector<std::string> errors;
  std::uint64_t errorCount;
};

Decoded Decode(std::string_view input, const std::vector<std::size_t>& sizes, bool gbk = false,
               CodeForm form = CodeForm::kQuwei) {
  Decoded decoded;
  Output output(AppendTo(decoded.out));
  const auto sink = gbk ? RawSink(output) : Utf8Sink(output);
  CodeDecoder decoder(*sink, form, gbk);
  decoder.BeginSource({"codes", 0});
  for (std::string_view piece : Cut(input, sizes)) decoder.Take(piece);
  decoder.Finish();
  sink->Flush();
  decoded.errors = decoder.Errors();
  decoded.errorCount = decoder.ErrorCount();
  return decoded;
}

TEST(CodeDecoder, GivesTheCharacterOfEveryCode) {
  const std::string input = "1601 1602\r\n5448,4636\n\n\xE5\x95\x8A(1601) 8794)5589";
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{input.size()}, {1}, {2}, {}}) {
    const Decoded d = Decode(input, sizes);
    EXPECT_EQ(d.out, encoding::Utf8FromGbk(
                         "\xB0\xA1\xB0\xA2\n\xD6\xD0\xCE\xC4\n\n\xB0\xA1\xF7\xFE\xD7\xF9\n"));
    EXPECT_EQ(d.errorCount, 0u);
  }
  EXPECT_EQ(Decode("1601 5448", {}, /*gbk=*/true).out, "\xB0\xA1\xD6\xD0\n");
  EXPECT_EQ(Decode("", {}).out, "");
}

// Every character of GB 2312 three times over, with a token that is no code now and then (which
// the decoder tells, and passes): long enough that the characters go out in several pieces.
TEST(CodeDecoder, GivesEveryCharacterOfALongText) {
  std::string input, gbk;
  std::uint64_t noCodes = 0;
  for (int round = 0; round < 3; ++round) {
    for (int zone = 1; zone <= lookup::kZonesPerSet; ++zone) {
      for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
        if (!lookup::HoldsCharacter({zone, position})) continue;
        input += std::to_string(zone * 100 + position + 10000).substr(1) + " ";
        gbk += {static_cast<char>(0xA0 + zone), static_cast<char>(0xA0 + position)};
        if (position == 50) {
          input += "x12 ";
          ++noCodes;
        }
      }
      input += "\n";
      gbk += "\n";
    }
  }
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{input.size()}, {4093}, {}}) {
    const Decoded d = Decode(input, sizes);
    EXPECT_TRUE(d.out == encoding::Utf8FromGbk(gbk))
        << "pieces of " << (sizes.empty() ? 0 : sizes[0]);
    EXPECT_EQ(d.errorCount, noCodes);
    EXPECT_TRUE(Decode(input, sizes, /*gbk=*/true).out == gbk);
  }
}

// Full-width digits, in UTF-8 and in code page 936, and the prefixes, however the pieces cut them.
TEST(CodeDecoder, TakesCodesAsPeopleTypeThemHoweverTheInputIsCut) {
  const std::vector<std::vector<std::size_t>> cuts = {{100}, {1}, {2}, {3}, {}};
  for (const auto& sizes : cuts) {
    const Decoded d = Decode(
        "\xEF\xBC\x91\xEF\xBC\x96\xEF\xBC\x90\xEF\xBC\x91,16\xEF\xBC\x90"
        "2\n\xEF\xBC\x8C"
        "1602",  // １６０１,16０2 LF ，1602
        sizes);
    EXPECT_EQ(d.out, encoding::Utf8FromGbk("\xB0\xA1\xB0\xA2\n\xB0\xA2\n"));
    EXPECT_EQ(d.errorCount, 0u);
    // In code page 936: A3 B1 is a full-width digit, but not when A3 is the second byte of a
    // character (B0 A3), nor B1 then: it is a lead byte alone before the space.
    const Decoded gbk = Decode("\xA3\xB1\xA3\xB6\xA3\xB0\xA3\xB1 \xB0\xA3\xB1 1602", sizes,
                               /*gbk=*/true);
    EXPECT_EQ(gbk.out, "\xB0\xA1\xB0\xA2\n");
    EXPECT_EQ(gbk.errorCount, 0u);
    const Decoded hex = Decode("0xB0A1 u+554A", sizes, false, CodeForm::kNeima);
    EXPECT_EQ(hex.out, encoding::Utf8FromGbk("\xB0\xA1\n"));
    EXPECT_EQ(hex.errors,
              std::vector<std::string>{"codes:1: u+554A is not a code of four hex digits"});
    const Decoded unicode = Decode("U+554A 554a U+", sizes, false, CodeForm::kUnicode);
    EXPECT_EQ(unicode.out, encoding::Utf8FromGbk("\xB0\xA1\xB0\xA1\n"));
    EXPECT_EQ(unicode.errors,
              std::vector<std::string>{
                  "codes:1: U+ is not a code point (four to six hex digits, after U+ or alone)"});
  }
}

TEST(CodeDecoder, NamesEveryRunOfDigitsThatIsNoCode) {
  const std::string input = "1601 1600 1695 8801 1001\n5590 5594 5589\n160 16011 1602 " +
                            std::string(1000, '7') + "\n1601";
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{input.size()}, {1}, {3}}) {
    const Decoded d = Decode(input, sizes);
    EXPECT_EQ(d.out, encoding::Utf8FromGbk("\xB0\xA1\n\xD7\xF9\n\xB0\xA2\n\xB0\xA1\n"));
    EXPECT_EQ(d.errors,
              (std::vector<std::string>{
                  "codes:1: 1600 is not a zone-position code (zones and positions 01 to 94)",
                  "codes:1: 1695 is not a zone-position code (zones and positions 01 to 94)",
                  "codes:1: 8801 holds no character of GB 2312",
                  "codes:1: 1001 holds no character of GB 2312",
                  "codes:2: 5590 holds no character of GB 2312",
                  "codes:2: 5594 holds no character of GB 2312",
                  "codes:3: 160 is not a four-digit code (3 digits)",
                  "codes:3: 16011 is not a four-digit code (5 digits)",
                  "codes:3: 77777777... is not a four-digit code (1000 digits)",
              }));
  }
  std::string many;
  for (int i = 0; i < 250; ++i) many += "9999 ";
  const Decoded d = Decode(many, {});
  EXPECT_EQ(d.errorCount, 250u);
  EXPECT_EQ(d.errors.size(), CodeDecoder::kMaxMessages);
}

// A piece of one byte holds no whole token, so every token is taken character by character;
// whole pieces take the usual codes several bytes at a time. Random runs of the bytes where the
// two could part (digits beside the bytes around 0 to 9, the first, later and full-width bytes of
// characters right after a code, codes of empty places, line ends) must give the same output and
// the same messages, with the same lines, in every form of the quick way and both encodings.
TEST(CodeDecoder, GivesTheSameWhetherCodesComeWholeOrByteByByte) {
  // clang-format off
  const std::vector<std::string> parts = {
      "1601", "5448", "0104", "0312", "8794", "1600", "9401", "0000", "1001", "160",  // 区位码
      "3021", "B0A1", "b0a1", "0xB0A1", "0X3021", "7E7E", "2121", "D7FA", "A1A4",     // hex
      " ", " ", "\n", "\r\n", ",", "\t", "+", "U+", "/", ":", "?", "@", "`", "x",     // ASCII
      "\xE5\x95\x8A", "\xEF\xBC\x8C", "\xEF\xBC\x91", "\xEF\xBC", "\x80", "\xEF",      // UTF-8
      "\xFF", "\xA3\xB1", "\xB0\xA1", "\xA3"};  // code page 936
  // clang-format on
  std::mt19937 random(11);
  for (const CodeForm form : {CodeForm::kQuwei, CodeForm::kGuobiao, CodeForm::kNeima}) {
    for (const bool gbk : {false, true}) {
      for (int round = 0; round < 40; ++round) {
        std::string input;
        for (int i = 0; i < 80; ++i) input += parts[random() % parts.size()];
        const Decoded whole = Decode(input, {input.size()}, gbk, form);
        const Decoded byByte = Decode(input, {1}, gbk, form);
        ASSERT_EQ(whole.out, byByte.out) << input;
        ASSERT_EQ(whole.errors, byByte.errors) << input;
        ASSERT_EQ(whole.errorCount, byByte.errorCount) << input;
      }
    }
  }
}

// Feeds `input` to a filter in pieces of the given sizes, as one file; what it wrote, and whether
// all went well.
struct Filtered {
  std::string out;
  bool ok;
  Outcome outcome;
};

template <typename Make>
Filtered FeedFilter(std::string_view input, const std::vector<std::size_t>& sizes, Make make) {
  Filtered filtered;
  Output output(AppendTo(filtered.out));
  const auto sink = Utf8Sink(output);
  std::unique_ptr<Filter> filter = make(output, *sink);
  filter->BeginSource({"in", 0});
  filtered.ok = true;
  for (std::string_view piece : Cut(input, sizes)) {
    if (!filter->Take(piece)) {
      filtered.ok = false;
      break;
    }
  }
  if (filtered.ok) filtered.ok = filter->Finish();
  sink->Flush();
  output.Flush();
  filtered.outcome = filter->Result();
  return filtered;
}

const std::vector<std::vector<std::size_t>> kCuts = {{1}, {2}, {3}, {5, 1}, {}};

TEST(CodeTable, GivesTheSameRowsHoweverTheInputIsCut) {
  // 4-byte sequences, CR LF and a CR alone, so that the cuts fall inside all of them.
  const std::string input = "啊😀\r\n镕\r\ra\t\\，\xF0\x9F\x91\x8D\r";
  for (const TableFormat format : {TableFormat::kTabs, TableFormat::kJson}) {
    const auto make = [format](Output& output, GbkSink&) {
      return std::make_unique<CodeTable>(output, format, /*gbkInput=*/false);
    };
    const Filtered whole = FeedFilter(input, {input.size()}, make);
    EXPECT_TRUE(whole.ok);
    if (format == TableFormat::kTabs) {
      EXPECT_EQ(whole.out,
                "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n"
                "啊\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n😀\t\t\t\tU+1F600\t9439FC36\t\t\n"
                "镕\t\t\t\tU+9555\tE946\t\t\n\\r\t\t\t\tU+000D\t0D\t\t\n"
                "\\r\t\t\t\tU+000D\t0D\t\t\na\t\t\t\tU+0061\t61\t\t\n"
                "\\t\t\t\t\tU+0009\t09\t\t\n\\\\\t\t\t\tU+005C\t5C\t\t\n"
                "，\t0312\t232C\tA3AC\tU+FF0C\t\t\t\n👍\t\t\t\tU+1F44D\t9439D131\t\t\n"
                "\\r\t\t\t\tU+000D\t0D\t\t\n");
    }
    for (const auto& sizes : kCuts) {
      EXPECT_EQ(FeedFilter(input, sizes, make).out, whole.out) << sizes.size();
    }
  }
  // Code page 936 pieces cut between a lead byte and its second byte.
  const std::string gbk = "\xB0\xA1\x80\x81\x40\r\n\xD6\xD0\x81";
  const auto make = [](Output& output, GbkSink&) {
    return std::make_unique<CodeTable>(output, TableFormat::kTabs, /*gbkInput=*/true);
  };
  const Filtered whole = FeedFilter(gbk, {gbk.size()}, make);
  EXPECT_EQ(whole.out,
            "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n"
            "\xB0\xA1\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n\x80\t\t\t\tU+20AC\tA2E3\t\t\n"
            "\x81\x40\t\t\t\tU+4E02\t8140\t\t\n"
            "\xD6\xD0\t5448\t5650\tD6D0\tU+4E2D\t\t0022\t0022\n\x81\t\t\t\t\t\t\t\n");
  for (const auto& sizes : kCuts) EXPECT_EQ(FeedFilter(gbk, sizes, make).out, whole.out);
}

TEST(CodeTable, StopsAtInvalidUtf8HoweverTheInputIsCut) {
  const auto make = [](Output& output, GbkSink&) {
    return std::make_unique<CodeTable>(output, TableFormat::kJson, /*gbkInput=*/false);
  };
  for (const std::string input : {"啊\xE5\x95", "啊\xE5\x95z", "啊\xED\xA0\x80"}) {
    for (const auto& sizes : kCuts) {
      const Filtered f = FeedFilter(input, sizes, make);
      EXPECT_FALSE(f.ok);
      EXPECT_EQ(f.out,
                "{\"character\":\"啊\",\"quwei\":\"1601\",\"guobiao\":\"3021\",\"neima\":"
                "\"B0A1\",\"unicode\":\"U+554A\",\"gb18030\":null,\"telegraph\":\"0759\","
                "\"telegraph_tw\":null}\n");
      EXPECT_EQ(f.outcome.status, 2);
      ASSERT_EQ(f.outcome.messages.size(), 1u);
      EXPECT_EQ(f.outcome.messages[0],
                "in: not valid UTF-8 at byte offset 3 (counted from 0); the rest of it skipped");
    }
  }
}

// Byte-order marks in front of the line query, found however the first bytes are cut.
TEST(UnicodeInput, DropsTheUtf8MarkAndConvertsUtf16) {
  const auto make = [](Output& output, GbkSink&) {
    return std::make_unique<UnicodeInput>(std::make_unique<LineQuery>(output));
  };
  const std::string expected = "啊(1601) 阿(1602) \n中(5448)  \n";
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF啊阿\r\n中😀"},
      {"UTF-8 without", "啊阿\r\n中😀"},
      {"UTF-16LE",
       std::string("\xFF\xFE\x4A\x55\x3F\x96\x0D\x00\x0A\x00\x2D\x4E\x3D\xD8\x00\xDE", 16)},
      {"UTF-16BE",
       std::string("\xFE\xFF\x55\x4A\x96\x3F\x00\x0D\x00\x0A\x4E\x2D\xD8\x3D\xDE\x00", 16)},
  };
  for (const Case& c : cases) {
    for (const auto& sizes : kCuts) {
      const Filtered f = FeedFilter(c.input, sizes, make);
      EXPECT_TRUE(f.ok) << c.what;
      EXPECT_EQ(f.out, expected) << c.what << ", pieces of " << (sizes.empty() ? 0 : sizes[0]);
    }
  }
  // Only the start of a file is looked at; the offsets of invalid UTF-8 count the mark.
  EXPECT_EQ(FeedFilter("\xEF\xBB", {1}, make).outcome.messages,
            std::vector<std::string>{
                "in: not valid UTF-8 at byte offset 0 (counted from 0); the rest of it skipped"});
  EXPECT_EQ(FeedFilter("\xEF\xBB\xBF\n\xFF", {1}, make).outcome.messages,
            std::vector<std::string>{
                "in: not valid UTF-8 at byte offset 4 (counted from 0); the rest of it skipped"});
  EXPECT_EQ(FeedFilter("\xFF", {1}, make).outcome.status, 2);
  EXPECT_EQ(FeedFilter("", {1}, make).out, "");
}

TEST(Output, KeepsTheFirstFailure) {
  int calls = 0;
  Output output([&calls](std::string_view, std::string& error) {
    ++calls;
    error = "disk full";
    return false;
  });
  output.Write("abc");
  EXPECT_FALSE(output.Flush());
  output.Write("def");
  EXPECT_FALSE(output.Flush());
  EXPECT_EQ(output.Error(), "disk full");
  EXPECT_EQ(calls, 1);
}

// The line modes take whole lines of valid UTF-8 however the pieces cut them, and stop at the
// first invalid sequence with its offset.
TEST(Utf8Lines, GiveTheSameBlocksHoweverTheInputIsCut) {
  const std::string input = "张三\r\n玥😀\n\n2083 ０ｘ３４７３\n喆";
  const auto form = [](Output& output, GbkSink&) { return std::make_unique<NameForm>(output); };
  const auto explain = [](Output& output, GbkSink&) {
    return std::make_unique<CodeExplainer>(output);
  };
  for (const bool explaining : {false, true}) {
    const auto run = [&](const std::vector<std::size_t>& sizes) {
      return explaining ? FeedFilter(input, sizes, explain) : FeedFilter(input, sizes, form);
    };
    const Filtered whole = run({input.size()});
    EXPECT_TRUE(whole.ok);
    EXPECT_NE(whole.out.find(explaining ? "喆（U+5586）" : "\n喆\t0000\t"), std::string::npos)
        << whole.out;
    for (const auto& sizes : kCuts) EXPECT_EQ(run(sizes).out, whole.out) << sizes.size();
  }
  for (const auto& sizes : kCuts) {
    const Filtered f = FeedFilter("张\n三\xE5\x95", sizes, form);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.out, "字\t区位码\t大陆\t台湾\n张\t5337\t1728\t----\n");
    ASSERT_EQ(f.outcome.messages.size(), 1u);
    EXPECT_EQ(f.outcome.status, 2);
    EXPECT_EQ(f.outcome.messages[0],
              "in: not valid UTF-8 at byte offset 7 (counted from 0); the rest of it skipped");
  }
}

}  // namespace
}  // namespace quwei::cli
