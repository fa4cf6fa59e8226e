// The built quwei-cli, run as a separate process on real input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/cli/run_cli.h"
#include "lookup/query.h"
#include "os/codepage.h"

namespace quwei::cli::test {
namespace {

std::string Piped(const std::string& input, std::vector<std::string> args = {}) {
  const CliRun run = RunCli({args, input});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// What one line of UTF-8 gives, by the library's own functions.
std::string ResultLine(const std::string& utf8) {
  // The line is queried without its line end, and the program ends each output line with LF, even
  // where the input had CR LF or no line end at all.
  return Utf8FromGbk(ComposeResult(GbkFromUtf8(utf8))) + "\n";
}

// Mostly characters of the table, now and then one byte or a character that becomes "?", so
// that pairs fall both ways; 3-byte sequences, so reads cut them.
std::string MixedLine(std::size_t characters, unsigned seed) {
  // A fixed seed gives the same line each time. Of 25 draws about one gives x, one U+00A2 and 23 a
  // character from U+4E00 to U+9DFF: one, two and three bytes of UTF-8, but one, one and two in
  // code page 936.
  std::u16string line;
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < characters; ++i) {
    const auto r = random() % 25;
    line.push_back(r == 0   ? u'x'
                   : r == 1 ? u'\u00A2'
                            : static_cast<char16_t>(0x4E00 + random() % 0x5000));
  }
  return Utf8FromUtf16(line);
}

TEST(QuweiCli, QueriesEachLineOfUtf8Text) {
  struct Case {
    const char* what;
    std::string input, output;
  };
  // The result follows byte pairs, not characters. a中文 is 61 D6 D0 CE C4: 61 D6 gives a blank, D0
  // CE is 形 (zone 0xD0 - 0xA0 = 48, position 0xCE - 0xA0 = 46), and C4 left alone gives 3601, the
  // first code of zone 36. Likewise 😀啊 becomes ? B0 A1, so 啊 is split and two blanks come out.
  const Case cases[] = {
      {"three lines", "啊阿\n中文\nx中\n", "啊(1601) 阿(1602) \n中(5448) 文(4636) \n 小(4801) \n"},
      {"CR LF line ends", "啊\r\n阿\r\n", "啊(1601) \n阿(1602) \n"},
      {"a last line without a line end", "啊\n阿", "啊(1601) \n阿(1602) \n"},
      {"empty input", "", ""},
      {"empty lines", "\n\r\n", "\n\n"},
      {"a single byte shifts the pairs", "a中文\n", " 形(4846) 摹(3601) \n"},
      {"a character code page 936 cannot hold is one byte", "😀啊\n¢\n", "  \n \n"},
      {"a digit is found in the codes", "1\n", "1601)阿( \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Piped(c.input), c.output) << c.what;
}

TEST(QuweiCli, GbkModeGivesComposeResultOfTheWholeInput) {
  std::string input;
  std::mt19937 random(5);
  // The bytes run from 1 to 255, never 0. With the five added below the input has 700005, so the
  // last one, D6, has no partner.
  for (int i = 0; i < 700000; ++i) input.push_back(static_cast<char>(1 + random() % 255));
  input += "\xB0\xA1\r\n\xD6";  // line breaks are bytes like any others; odd length
  const std::string expected = ComposeResult(input);
  EXPECT_TRUE(Piped(input, {"--gbk"}) == expected);
  const CliRun fromFile = RunCli({{"--gbk"}, input, /*inputFromFile=*/true});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_TRUE(fromFile.out == expected);
  // An odd piece size makes every other full write end in the middle of a pair.
  const CliRun inPieces = RunCli({{"--gbk"}, input, false, /*writePiece=*/4097});
  EXPECT_TRUE(inPieces.out == expected);
  EXPECT_EQ(Piped("", {"--gbk"}), "");
}

TEST(QuweiCli, ALongLineAcrossManyReadsGivesTheResultOfTheWhole) {
  const std::string first = MixedLine(1500000, 1), second = "x" + MixedLine(100001, 2);
  const std::string input = first + "\r\n" + second;
  const std::string expected = ResultLine(first) + ResultLine(second);
  EXPECT_TRUE(Piped(input) == expected);
  const CliRun inPieces = RunCli({{}, input, false, /*writePiece=*/100003});
  EXPECT_EQ(inPieces.status, 0);
  EXPECT_TRUE(inPieces.out == expected);
  const CliRun fromFile = RunCli({{}, input, /*inputFromFile=*/true});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_TRUE(fromFile.out == expected);
}

TEST(QuweiCli, ReadsTheNamedFilesInOrderAsCatDoes) {
  const std::string a = TempPath("a.txt"), b = TempPath("b.txt"), c = TempPath("c.txt");
  WriteFileBytes(a, "啊\n");
  WriteFileBytes(b, "阿");  // no line end: the next file goes on with the same line
  WriteFileBytes(c, "中\n");
  // Standard input is read where - stands. b.txt has no line end, so 阿 and the 中 of c.txt form one
  // line with one line end.
  EXPECT_EQ(Piped("文\n", {a, "-", b, c}), "啊(1601) \n文(4636) \n阿(1602) 中(5448) \n");
  EXPECT_EQ(Piped("", {b}), "阿(1602) \n");
}

TEST(QuweiCli, NamesAFileItCannotReadAndReadsTheOthers) {
  const std::string a = TempPath("one.txt"), missing = TempPath("missing.txt");
  WriteFileBytes(a, "啊\n");
  // TempPath of an empty name is the folder itself. The second a shows that reading goes on after
  // both failures, though the status is 2.
  const CliRun run = RunCli({{a, missing, TempPath(""), a}, ""});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "啊(1601) \n啊(1601) \n");
  EXPECT_NE(run.err.find(missing + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(TempPath("") + ": "), std::string::npos) << run.err;  // a folder
}

TEST(QuweiCli, RefusesInvalidUtf8AndGivesItsOffset) {
  // 啊 takes bytes 0 to 2, LF is 3, a and b are 4 and 5, so C0 is at 6, counted from the start of
  // the input and not of the line. Nothing of the broken line is written, not even for ab.
  const CliRun run = RunCli({{}, "啊\nab\xC0\x80\n阿\n"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "啊(1601) \n");
  EXPECT_NE(run.err.find("standard input: not valid UTF-8 at byte offset 6"), std::string::npos)
      << run.err;

  const CliRun cutOff = RunCli({{}, "啊\xE5\x95"});
  EXPECT_EQ(cutOff.status, 2);
  EXPECT_NE(cutOff.err.find("byte offset 3"), std::string::npos) << cutOff.err;

  const std::string good = TempPath("good.txt"), bad = TempPath("bad.txt");
  WriteFileBytes(good, "啊\n");
  WriteFileBytes(bad, "阿\n\xFF\n");
  // The offset starts again with each file: 阿 and LF make 4, without the 4 bytes of good.txt
  // before them.
  const CliRun second = RunCli({{good, bad, good}, ""});
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.out, "啊(1601) \n阿(1602) \n");  // and nothing after the invalid byte
  EXPECT_NE(second.err.find(bad + ": not valid UTF-8 at byte offset 4"), std::string::npos)
      << second.err;
}

TEST(QuweiCli, DecodesCodesAndNamesTheDigitsThatAreNoCode) {
  // In the second line only the digits count: the 啊 written before 5448 is ignored and 中 comes
  // out.
  EXPECT_EQ(Piped("1601 1602\n啊(5448) 文(4636) \n", {"--decode"}), "啊阿\n中文\n");
  EXPECT_EQ(Piped("1601,5448", {"--decode", "--gbk"}), "\xB0\xA1\xD6\xD0\n");

  // 5590 is refused because zone 55 of GB 2312 ends at position 89, and 123456 is not cut into a
  // code and a rest. A line with no code left still gives its empty line, and the status is 1, not
  // the 2 of unreadable input.
  const CliRun run = RunCli({{"--decode"}, "1601 9999\n5590 5448\n123456\n1602"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "啊\n中\n\n阿\n");  // the rest is still written
  for (const char* message :
       {"standard input:1: 9999 ", "standard input:2: 5590 ", "standard input:3: 123456 "}) {
    EXPECT_NE(run.err.find(message), std::string::npos) << message << " in " << run.err;
  }
}

TEST(QuweiCli, AnswersHelpAndVersionAndRefusesUnknownOptions) {
  const CliRun help = RunCli({{"--help"}, ""});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: quwei-cli"), std::string::npos);
  EXPECT_NE(help.out.find("\"x中\" gives \" 小(4801) \""), std::string::npos) << help.out;
  EXPECT_EQ(Piped("", {"--version"}), "quwei-cli 1.0\n");

  const CliRun unknown = RunCli({{"--bogus"}, "啊\n"});
  // The option is refused before any input is queried, so the output is empty.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("'--bogus'"), std::string::npos);
}

TEST(QuweiCli, FailsWhenTheOutputCannotBeWritten) {
  const std::optional<std::string> full = FullDevice();
  if (!full) GTEST_SKIP() << "no device here whose writes fail";
  CliCall call{{}, "啊阿\n"};
  call.outputPath = *full;
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << run.err;
}

// A line of 96 MiB through a pipe, made as it is written: whatever held the line, or its result
// (some 300 MiB), would show in the program's peak resident size.
TEST(QuweiCli, StreamsAGiantLineInBoundedMemory) {
  CliCall call{{}, ""};
  unsigned pieces = 0;
  // No piece holds a line break, so all 32 join into one line.
  call.morePieces = [&pieces](std::string& piece) {
    if (pieces == 32) return false;
    piece = MixedLine(1 << 20, 100 + pieces++);
    return true;
  };
  call.outputPath = NullDevice();
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.status, 0) << run.err;
  // Fewer pieces would mean that the program stopped reading early, and the peak would prove
  // nothing.
  EXPECT_EQ(pieces, 32u);
  if (!run.peakKib) GTEST_SKIP() << "the peak resident size is not known here";
  EXPECT_LT(*run.peakKib, 40 * 1024) << "KiB at the peak";
}

}  // namespace
}  // namespace quwei::cli::test
