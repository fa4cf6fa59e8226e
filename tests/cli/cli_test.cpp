// The built quwei-cli, run as a separate process on real input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/random_lines.h"
#include "cli/run_cli.h"
#include "encoding/codepage.h"
#include "lookup/query.h"

namespace quwei::cli::test {
namespace {

// Runs the program with the input on its standard input and requires status 0 and a silent
// standard error. These are EXPECT checks, so the output is returned even after a failure and the
// caller's comparison still runs.
std::string Piped(const std::string& input, std::vector<std::string> args = {}) {
  const CliRun run = RunCli({args, input});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// What one line of UTF-8 gives, by the library's own functions.
std::string ResultLine(const std::string& utf8) {
  // ComposeResult works on code page 936 bytes, so the line goes there and back: 啊 becomes B0 A1,
  // then "啊(1601) ". Pass the line without its line end, because one is added here.
  return encoding::Utf8FromGbk(lookup::ComposeResult(encoding::GbkFromUtf8(utf8))) + "\n";
}

TEST(QuweiCli, QueriesEachLineOfUtf8Text) {
  struct Case {
    const char* what;
    std::string input, output;
  };
  // A character with a code gives itself, the code in brackets and one space; anything else gives
  // one space. So "张三 李四" has two spaces in the middle, one that closes 三(4093) and one for the
  // blank. "啊(1601)" typed in ends in seven: the one after the code and six for the brackets and
  // digits. Full-width punctuation also gives a single space.
  const Case cases[] = {
      {"three lines", "啊阿\n中文\nx中\n", "啊(1601) 阿(1602) \n中(5448) 文(4636) \n 中(5448) \n"},
      {"CR LF line ends", "啊\r\n阿\r\n", "啊(1601) \n阿(1602) \n"},
      {"a last line without a line end", "啊\n阿", "啊(1601) \n阿(1602) \n"},
      {"empty input", "", ""},
      {"empty lines", "\n\r\n", "\n\n"},
      {"a one-byte character is a space and shifts nothing", "a中文\n", " 中(5448) 文(4636) \n"},
      {"a character code page 936 cannot hold is one byte", "😀啊\n¢\n", " 啊(1601) \n \n"},
      {"a digit is a space", "1\n", " \n"},
      {"two names, one space", "张三 李四\n", "张(5337) 三(4093)  李(3278) 四(4336) \n"},
      {"letters, digits and punctuation", "Hello 你好，世界！\r\nx中 😀你好 A啊\n",
       "      你(3667) 好(2635)  世(4232) 界(2971)  \n 中(5448)   你(3667) 好(2635)   啊(1601) \n"},
      {"a CR alone is a character", "啊\r阿\n", "啊(1601)  阿(1602) \n"},
      {"codes typed in", "啊(1601)\n", "啊(1601)       \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Piped(c.input), c.output) << c.what;
}

TEST(QuweiCli, GbkModeGivesComposeResultOfTheWholeInput) {
  std::string input;
  // A fixed seed, so each run tests the same bytes and a failure can be repeated.
  std::mt19937 random(5);
  // Values run from 1 to 255, so there is no NUL, but line ends, lone lead bytes and pairs that
  // are no character can all turn up.
  for (int i = 0; i < 700000; ++i) input.push_back(static_cast<char>(1 + random() % 255));
  input += "\xB0\xA1\r\n\xD6";  // CR LF one character, a lead byte alone at the end
  // The whole input is composed as one text, not line by line as in the default mode, and the
  // program adds no line end of its own.
  const std::string expected = lookup::ComposeResult(input);
  // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both long texts on a failure.
  EXPECT_TRUE(Piped(input, {"--gbk"}) == expected);
  const CliRun fromFile = RunCli({{"--gbk"}, input, /*inputFromFile=*/true});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_TRUE(fromFile.out == expected);
  // An odd piece size lets the cuts fall between the two bytes of a character, so a lead byte has
  // to be carried over to the next read.
  const CliRun inPieces = RunCli({{"--gbk"}, input, false, /*writePiece=*/4097});
  EXPECT_TRUE(inPieces.out == expected);
  // No input gives no output at all, not even a line end.
  EXPECT_EQ(Piped("", {"--gbk"}), "");
}

TEST(QuweiCli, ALongLineAcrossManyReadsGivesTheResultOfTheWhole) {
  const std::string first = MixedLine(1500000, 1), second = "x" + MixedLine(100001, 2);
  const std::string input = first + "\r\n" + second;
  // The CR LF belongs to neither line. The second line has no line end in the input, yet its
  // result gets one.
  const std::string expected = ResultLine(first) + ResultLine(second);
  EXPECT_TRUE(Piped(input) == expected);
  // Pieces of this size do not line up with the line or with its characters, so both are cut in
  // the middle.
  const CliRun inPieces = RunCli({{}, input, false, /*writePiece=*/100003});
  EXPECT_EQ(inPieces.status, 0);
  EXPECT_TRUE(inPieces.out == expected);
  const CliRun fromFile = RunCli({{}, input, /*inputFromFile=*/true});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_TRUE(fromFile.out == expected);
}

// What the default mode gives for valid UTF-8 text: the result of each line, LF or CR LF ended.
std::string ResultLines(std::string_view utf8) {
  std::string results;
  while (!utf8.empty()) {
    // find gives npos when no LF is left, and min turns that into the end of the text. For
    // "啊\r\n阿" the first end is 4 and the line without its CR is 啊; the second end is 3, the size
    // of what remains.
    const std::size_t end = std::min(utf8.find('\n'), utf8.size());
    std::string_view line = utf8.substr(0, end);
    // A CR is dropped only in front of an LF. At the very end of the text it is a character and
    // gives a space.
    if (end < utf8.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    results += ResultLine(std::string(line));
    // The last line may have no LF to step over, and removing more than the view holds is
    // undefined. A text that ends in LF leaves nothing here, so no extra empty line follows.
    utf8.remove_prefix(std::min(end + 1, utf8.size()));
  }
  return results;
}

// Files of some 10 MiB, read ahead in pieces and composed on every core: the results in order,
// in both modes; and invalid UTF-8 in a piece after the first ends that file there, no sooner,
// and the next file is read.
TEST(QuweiCli, ALargeFileGivesTheResultsInOrderOnEveryCore) {
  std::string input;
  for (unsigned k = 0; input.size() < (10 << 20); ++k) {
    input += MixedLine(k % 151 == 0 ? 70000 : 1 + k % 400, k) + (k % 7 == 0 ? "\r\n" : "\n");
  }
  const std::string big = TempPath("big.txt"), bigGbk = TempPath("big.gbk");
  WriteFileBytes(big, input);
  const CliRun run = RunCli({{big}, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == ResultLines(input));

  const std::string gbk = encoding::GbkFromUtf8(input);
  WriteFileBytes(bigGbk, gbk);
  const CliRun gbkRun = RunCli({{"--gbk", bigGbk}, ""});
  EXPECT_EQ(gbkRun.status, 0) << gbkRun.err;
  // In this mode the line ends are part of the text, so the expected value is one ComposeResult of
  // the whole file and not ResultLines.
  EXPECT_TRUE(gbkRun.out == lookup::ComposeResult(gbk));

  // The start of the first line after the LF found at or beyond 9 MiB. The bad byte goes exactly
  // there, so what precedes it is whole lines and the expected output is simply their results.
  const std::size_t lineStart = input.find('\n', 9 << 20) + 1;
  std::string bad = input;
  bad.insert(lineStart, "\xFF");
  const std::string badPath = TempPath("big-bad.txt"), next = TempPath("next.txt");
  WriteFileBytes(badPath, bad);
  WriteFileBytes(next, "啊\n");
  const CliRun badRun = RunCli({{badPath, next}, ""});
  EXPECT_EQ(badRun.status, 2);
  // The results before the bad byte must all be there, even though the file ends in an error, and
  // the next file's line follows them.
  EXPECT_TRUE(badRun.out == ResultLines(input.substr(0, lineStart)) + "啊(1601) \n");
  // The offset counts from the start of the file, not of the piece that held the byte.
  EXPECT_NE(
      badRun.err.find(badPath + ": not valid UTF-8 at byte offset " + std::to_string(lineStart)),
      std::string::npos)
      << badRun.err;
}

TEST(QuweiCli, ReadsTheNamedFilesInOrderAsCatDoes) {
  const std::string a = TempPath("a.txt"), b = TempPath("b.txt"), c = TempPath("c.txt");
  WriteFileBytes(a, "啊\n");
  WriteFileBytes(b, "阿");  // no line end: the next file goes on with the same line
  WriteFileBytes(c, "中\n");
  // Standard input is read at the place where "-" stands. 阿 and 中 come from two files but share a
  // line, since b does not end its own.
  EXPECT_EQ(Piped("文\n", {a, "-", b, c}), "啊(1601) \n文(4636) \n阿(1602) 中(5448) \n");
  // After the last file an unfinished line is still closed with a line end.
  EXPECT_EQ(Piped("", {b}), "阿(1602) \n");
}

TEST(QuweiCli, NamesAFileItCannotReadAndReadsTheOthers) {
  const std::string a = TempPath("one.txt"), missing = TempPath("missing.txt");
  WriteFileBytes(a, "啊\n");
  // The same file may be named twice and is read both times, before and after the two names that
  // fail.
  const CliRun run = RunCli({{a, missing, TempPath(""), a}, ""});
  // Status 2 even though the readable files were all written.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "啊(1601) \n啊(1601) \n");
  EXPECT_NE(run.err.find(missing + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(TempPath("") + ": "), std::string::npos) << run.err;  // a folder
}

TEST(QuweiCli, RefusesInvalidUtf8AndGivesItsOffset) {
  // 啊 and its LF take four bytes and "ab" two, so C0 is at offset 6. C0 80 is an overlong form,
  // which UTF-8 forbids. The unfinished line "ab" gives no result, and 阿 after the bad bytes is
  // not read.
  const CliRun run = RunCli({{}, "啊\nab\xC0\x80\n阿\n"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "啊(1601) \n");
  EXPECT_NE(run.err.find("standard input: not valid UTF-8 at byte offset 6"), std::string::npos)
      << run.err;

  // E5 95 begins a three-byte character that never ends. The offset is that of its first byte, 3,
  // not the end of the input, 5.
  const CliRun cutOff = RunCli({{}, "啊\xE5\x95"});
  EXPECT_EQ(cutOff.status, 2);
  EXPECT_NE(cutOff.err.find("byte offset 3"), std::string::npos) << cutOff.err;

  const std::string good = TempPath("good.txt"), bad = TempPath("bad.txt");
  WriteFileBytes(good, "啊\n");
  WriteFileBytes(bad, "阿\n\xFF\n");
  const CliRun second = RunCli({{good, bad, good}, ""});
  EXPECT_EQ(second.status, 2);
  // Nothing of the bad file after its invalid byte; the file after it is read.
  EXPECT_EQ(second.out, "啊(1601) \n阿(1602) \n啊(1601) \n");
  EXPECT_NE(second.err.find(bad + ": not valid UTF-8 at byte offset 4"), std::string::npos)
      << second.err;
  // FF cannot begin a character in GBK, so the hint to try that mode must not appear.
  EXPECT_EQ(second.err.find("--gbk"), std::string::npos) << second.err;
}

// A file in GBK among UTF-8 ones: it is named with the hint, and the files after it are read, in
// every mode that reads UTF-8.
TEST(QuweiCli, AFileInGbkInTheMiddleIsNamedAndTheNextOnesRead) {
  const std::string ok = TempPath("ok.txt"), gbk = TempPath("gbk.txt");
  WriteFileBytes(ok, "啊\n");
  WriteFileBytes(gbk, "a\n\xD6\xD0\xCE\xC4\n");  // a, 中文
  struct Case {
    std::vector<std::string> options;
    std::string output;
  };
  // Shows how the forms of one code relate. Zone 16 and position 01 each plus 32 are 48 and 33, in
  // hex 30 and 21; with 80H added to each byte they become B0 A1. The gb18030 field is empty for a
  // character of GB 2312, and an empty last field means no Taiwan code.
  const std::string tableRow = "啊\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n";
  // The form writes ---- for a telegraph code that does not exist, where the table leaves the
  // field empty.
  const std::string formBlock = "字\t区位码\t大陆\t台湾\n啊\t1601\t0759\t----\n";
  // The table's header comes once for all the files, while the form repeats its heading in each
  // block and puts an empty line between blocks. In each mode the "a" ahead of the GBK bytes is
  // still written.
  const Case cases[] = {
      {{}, "啊(1601) \n \n啊(1601) \n"},
      {{"--table"},
       "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n" + tableRow +
           "a\t\t\t\tU+0061\t61\t\t\n" + tableRow},
      {{"--form"},
       formBlock +
           "\n字\t区位码\t大陆\t台湾\na\t0000\t----\t----\n"
           "注：a 不在 GB 2312 中，表上的区位码按规定填 0000。\n\n" +
           formBlock},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    for (const std::string& file : {ok, gbk, ok}) args.push_back(file);
    const CliRun run = RunCli({args, ""});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, c.output);
    // "a" and its LF take offsets 0 and 1. D6 would need a continuation byte after it and D0 is
    // none, so the fault is at D6, offset 2.
    EXPECT_NE(run.err.find(gbk + ": not valid UTF-8 at byte offset 2 (counted from 0); the rest "
                                 "of it skipped (it reads as GBK: try --gbk)"),
              std::string::npos)
        << run.err;
  }
}

TEST(QuweiCli, DecodesCodesAndNamesTheDigitsThatAreNoCode) {
  // Only the digits count: in "啊(5448)" the 啊 is passed over and 5448 gives 中. So a result of the
  // default mode can be decoded as it stands.
  EXPECT_EQ(Piped("1601 1602\n啊(5448) 文(4636) \n", {"--decode"}), "啊阿\n中文\n");
  // A comma parts codes as a blank does, and with --gbk the answer is written in code page 936.
  EXPECT_EQ(Piped("1601,5448", {"--decode", "--gbk"}), "\xB0\xA1\xD6\xD0\n");

  // Three kinds of bad code: 9999 lies outside the 94 zones, 5590 is an unassigned position in a
  // valid zone, and 123456 has too many digits. The third line holds nothing else, so its output
  // line is empty but kept, and lines still match the input.
  const CliRun run = RunCli({{"--decode"}, "1601 9999\n5590 5448\n123456\n1602"});
  // Status 1 means that some codes were no codes; 2 is for input that could not be read, output
  // that could not be written, or refused options.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "啊\n中\n\n阿\n");  // the rest is still written
  for (const char* message :
       {"standard input:1: 9999 ", "standard input:2: 5590 ", "standard input:3: 123456 "}) {
    EXPECT_NE(run.err.find(message), std::string::npos) << message << " in " << run.err;
  }
}

// Telegraph codes both ways, as published and as forms write them: spaced, run together,
// full-width; each character as typed, never its simplified or traditional form.
TEST(QuweiCli, GivesAndDecodesTelegraphCodes) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  // A run of digits is cut into fours, so 002224290207１８７３ is four codes, with full-width digits
  // counted like plain ones. In the last case A3 B0 to A3 B3 are such digits in code page 936, and
  // they spell 0023.
  const Case cases[] = {
      {{"--decode=telegraph"}, "0022 2429 0207 1873", "中文信息\n"},
      {{"--decode=telegraph"}, "002224290207１８７３\n5618,1947,0948", "中文信息\n萧爱国\n"},
      {{"--decode=telegraph"}, "0022 0023", "中丰\n"},
      {{"--decode=telegraph-tw"}, "7115 1129 2429 0222", "陳大文個\n"},
      {{"--decode=telegraph", "--gbk"},
       "0022\xA3\xB0\xA3\xB0\xA3\xB2\xA3\xB3",
       "\xD6\xD0\xB7\xE1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Piped(c.input, c.args), c.output) << c.input;

  // 00222 is refused whole, not read as 0022 with a digit left over. In the second line 捡 is not a
  // number and adds nothing to the output.
  const CliRun run = RunCli({{"--decode=telegraph"}, "0022 00222\n0022 9999 捡\n"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "中\n中\n");
  for (const char* message :
       {"standard input:1: 00222 is not a run of four-digit telegraph codes (5 digits)",
        "standard input:2: 9999 is a code that the mainland's telegraph book gives no character"}) {
    EXPECT_NE(run.err.find(message), std::string::npos) << message << " in " << run.err;
  }

  // 㘾 (Taiwan's 8249) is outside code page 936: written in UTF-8, named with --gbk.
  EXPECT_EQ(Piped("8249", {"--decode=telegraph-tw"}), "㘾\n");
  const CliRun gbk = RunCli({{"--decode=telegraph-tw", "--gbk"}, "8249 1129"});
  EXPECT_EQ(gbk.status, 1);
  // B4 F3 is 大, from 1129. The character that cannot be written is left out, with nothing put in
  // its place.
  EXPECT_EQ(gbk.out, "\xB4\xF3\n");
  EXPECT_NE(gbk.err.find("standard input:1: 8249 is a code that gives a character that code page "
                         "936 cannot hold (U+363E)"),
            std::string::npos)
      << gbk.err;

  // 捡 has no mainland code, 個 only Taiwan's (个 is never looked up for it), 塵 two there.
  const std::string rows = Piped("中丰捡個塵", {"--table"});
  // Each expected row begins and ends with a line end, so a match covers a whole row and extra
  // fields would be noticed. Two codes for one character share a field, parted by a space.
  for (const char* row :
       {"\n中\t5448\t5650\tD6D0\tU+4E2D\t\t0022\t0022\n",
        "\n丰\t2365\t3761\tB7E1\tU+4E30\t\t0023\t0023\n", "\n捡\t2881\t3C71\tBCF1\tU+6361\t\t\t\n",
        "\n個\t\t\t\tU+500B\t8280\t\t0222\n", "\n塵\t\t\t\tU+5875\t896D\t\t1057 7775\n"}) {
    EXPECT_NE(rows.find(row), std::string::npos) << row << " in " << rows;
  }
}

TEST(QuweiCli, FormGivesEachNameItsBlock) {
  // The empty line gives no block, and the blank between 玥 and 張 gives no row. LF, CR LF and the
  // end of the input all end a name.
  const CliRun run = RunCli({{"--form"}, "张三\n\n王玥 張\r\n喆"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The notes follow the rows of their own block. 玥 has a note on its two different telegraph
  // codes; 喆 has 0811 in both books and so gets none.
  EXPECT_EQ(run.out,
            "字\t区位码\t大陆\t台湾\n张\t5337\t1728\t----\n三\t4093\t0005\t0005\n\n"
            "字\t区位码\t大陆\t台湾\n王\t4585\t3769\t3769\n玥\t0000\t8819\t8760\n"
            "張\t0000\t----\t1728\n"
            "注：玥 不在 GB 2312 中，表上的区位码按规定填 0000。\n"
            "注：玥 在《通用规范汉字表》中（二级字），但不在 GB 2312 中。\n"
            "注：玥 的大陆电码 8819 与台湾电码 8760 不同。\n"
            "注：張 不在 GB 2312 中，表上的区位码按规定填 0000。\n"
            "注：張 是繁体字，GB 2312 中的简体字是 张（5337）；仅供参考，这里没有替换。\n\n"
            "字\t区位码\t大陆\t台湾\n喆\t0000\t0811\t0811\n"
            "注：喆 不在 GB 2312 中，表上的区位码按规定填 0000。\n"
            "注：喆 在《通用规范汉字表》中（三级字），但不在 GB 2312 中。\n");
  const CliRun gbk = RunCli({{"--gbk", "--form"}, "x"});
  EXPECT_EQ(gbk.status, 2);
  // The message must name both options, so that the user sees which pair clashes.
  EXPECT_NE(gbk.err.find("'--gbk' and '--form' cannot be used together"), std::string::npos);
  EXPECT_EQ(RunCli({{"--form"}, "啊\xC0\x80"}).status, 2);
}

// Questions whose answers pages on the web get wrong, each reading with its steps.
TEST(QuweiCli, ExplainGivesEveryReadingOfACode) {
  struct Case {
    std::string question;
    std::vector<std::string> answers;
  };
  // The answers are parts of the output, not all of it. DFC2 is worked out as DF − A0 = 3F = 63
  // and C2 − A0 = 22 = 34, hence 6334. 座 goes the other way: 55 and 89 plus 32 are 57 and 79 in
  // hex, and 80H more on each byte gives D7F9. Answers with a line end also require that nothing
  // follows the code.
  const Case cases[] = {
      {"DFC2", {"→ 区位码 6334 → 呗", "作区位码：不是", "作国标码：不是"}},
      {"祝", {"→ D7A3\n"}},
      {"座", {"→ 5589\n", "→ 5779\n", "→ D7F9\n"}},
      {"大", {"→ 2083\n", "→ 3473\n", "→ B4F3\n"}},
      {"3021",
       {"作区位码：第 30 区第 21 位 → 镜",
        "作国标码：30H − 20H = 10H = 16 区，21H − 20H = 01H = 1 位 → 区位码 1601 → 啊",
        "作机内码：不是", "作大陆电码：3021 → 毒", "作台湾电码：3021 → 毒"}},
      {"0x3473 B4F3H",
       {"作国标码：34H − 20H = 14H = 20 区", "作机内码：B4H − 80H = 34H，F3H − 80H = 73H"}},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli({{"--explain"}, c.question + "\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& answer : c.answers) {
      // Each answer is searched for from the start, so their order in the output is not checked.
      EXPECT_NE(run.out.find(answer), std::string::npos) << c.question << ": " << answer << "\n"
                                                         << run.out;
    }
  }
  const CliRun run = RunCli({{"--explain"}, "2083\n12345 9F9F\n"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("作区位码：第 20 区第 83 位 → 大"), std::string::npos);
  EXPECT_NE(run.err.find("standard input:2: 12345 is not a code of four digits or hex digits"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("standard input:2: 9F9F is no character in any form"), std::string::npos);
}

// The first line where two outputs part, for a readable failure of a long comparison.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  // Ends at the first byte that differs, or at the end of the shorter text when it is the
  // beginning of the other.
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  // The search starts before the difference, so a differing line end counts with the line it
  // closes. For "ab\ncx" against "ab\ncd" the difference is at 4 and the LF at 2, so both quotes
  // start at 3: "cx" and "cd".
  const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  // Sixty bytes of each, which is enough to see the difference; the cut may fall inside a
  // character.
  return "got \"" + got.substr(from, 60) + "\", expected \"" + expected.substr(from, 60) + "\"";
}

void ExpectOutput(const CliCall& call, const std::string& expected) {
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The message is built only on a failure, since gtest evaluates what is streamed only then;
  // comparing in EXPECT_TRUE keeps the long texts out of the log.
  EXPECT_TRUE(run.out == expected) << FirstDifference(run.out, expected);
}

// Every code point of the plane and a sample above it (references: Python's gb2312 codec for
// GB 2312, its gb18030 codec and the 2005 and 2022 changes for GB 18030-2022), through a pipe
// in pieces that cut characters, and from a file.
TEST(QuweiCli, TableGivesEveryCodeOfEveryCharacter) {
  const std::string input = ReadFileBytes(FixturePath("table.in"));
  const std::string expected = ReadFileBytes(FixturePath("table.tsv"));
  // Stops at once on an empty fixture, because comparing against it would say nothing about the
  // table.
  ASSERT_FALSE(expected.empty());
  ExpectOutput({{"--table"}, input, false, /*writePiece=*/4099}, expected);
  ExpectOutput({{"--table"}, input, /*inputFromFile=*/true}, expected);
  ExpectOutput({{"--json"}, ReadFileBytes(FixturePath("table-json.in"))},
               ReadFileBytes(FixturePath("table.jsonl")));
  ExpectOutput({{"--gbk", "--table"}, ReadFileBytes(FixturePath("table.gbk"))},
               ReadFileBytes(FixturePath("table-gbk.tsv")));

  const std::string header =
      "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n";
  // The header is written even when there is nothing to list, so a reader of the table can rely on
  // a first line.
  EXPECT_EQ(Piped("", {"--table"}), header);
  EXPECT_EQ(Piped("\n\r\n", {"--table"}), header);  // line breaks give no row
  // The lone CR is spelled as a backslash and r, which keeps its row on one line. 镕 is outside GB
  // 2312, so its first three code fields are empty and the gb18030 field is filled.
  EXPECT_EQ(Piped("啊\r镕\n", {"--table"}),
            header +
                "啊\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n\\r\t\t\t\tU+000D\t0D\t\t\n"
                "镕\t\t\t\tU+9555\tE946\t\t\n");  // a CR alone is a character
  // JSON has one object for each character and no header, so empty input gives empty output.
  EXPECT_EQ(Piped("", {"--json"}), "");
}

TEST(QuweiCli, TableStopsAtInvalidUtf8) {
  // 啊, LF and 阿 take 3 + 1 + 3 bytes, so the bad byte is at offset 7.
  const CliRun run = RunCli({{"--table"}, "啊\n阿\xC0\x80中"});
  EXPECT_EQ(run.status, 2);
  // A row needs only its own character, so 阿 is written although its line breaks off. The default
  // mode holds such a line back.
  EXPECT_EQ(run.out,
            "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n"
            "啊\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n"
            "阿\t1602\t3022\tB0A2\tU+963F\t\t7093\t7093\n");
  EXPECT_NE(run.err.find("standard input: not valid UTF-8 at byte offset 7"), std::string::npos)
      << run.err;
}

// Each form gives back the 7,445 characters of GB 2312 from their codes.
TEST(QuweiCli, DecodesEveryCharacterFromEachForm) {
  const std::string characters = ReadFileBytes(FixturePath("gb2312.txt"));
  // Without this check an empty fixture could be matched by a program that writes nothing.
  ASSERT_FALSE(characters.empty());
  for (const char* form : {"quwei", "guobiao", "neima", "unicode"}) {
    const std::string input = ReadFileBytes(FixturePath(std::string("decode-") + form + ".in"));
    SCOPED_TRACE(form);
    ExpectOutput({{std::string("--decode=") + form}, input}, characters);
  }
  // Without a form, --decode reads zone-position codes, so it must give the same text as
  // --decode=quwei.
  ExpectOutput({{"--decode"}, ReadFileBytes(FixturePath("decode-quwei.in"))}, characters);
}

TEST(QuweiCli, DecodeFormsAreNamedNeverGuessed) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output, error;  // `error`: the message for the one code that is none
  };
  // The same digits mean different things: 3021 is 镜 as quwei and 啊 as guobiao, so the form has to
  // be named. D7FA is zone 55, position 90, where no character is. U+D800 is a surrogate and
  // U+110000 lies past the last code point. 1601 read as unicode is a real code point but not in
  // GB 2312. The blank in "U+ 554A" makes two tokens, one refused and one decoded.
  const Case cases[] = {
      {{"--decode"}, "3021", "镜\n", ""},
      {{"--decode=guobiao"}, "3021 3a3b", "啊夯\n", ""},
      {{"--decode=neima"}, "B0A1,d6D0", "啊中\n", ""},
      {{"--decode=unicode"}, "U+554A u+4E2D U+FF0C", "啊中，\n", ""},
      {{"--decode"}, "0312 1001", "，\n", "1: 1001 holds no character of GB 2312"},
      {{"--decode=guobiao"}, "3021 B0A1", "啊\n", "1: B0A1 is not a guobiao code"},
      {{"--decode=neima"}, "b0a1\n3021", "啊\n\n", "2: 3021 is not a neima code"},
      {{"--decode=neima"}, "D7FA", "\n", "1: D7FA holds no character of GB 2312"},
      {{"--decode=guobiao"}, "30211", "\n", "1: 30211 is not a code of four hex digits"},
      {{"--decode=unicode"}, "U+9555 U+554A", "啊\n", "1: U+9555 is not a character of GB 2312"},
      {{"--decode=unicode"}, "U+D800 U+554A", "啊\n", "1: U+D800 is not a code point"},
      {{"--decode=unicode"}, "U+110000", "\n", "1: U+110000 is not a code point"},
      // The forms as people type them: full-width digits, 0x, and code points without U+.
      {{"--decode"}, "１６０１ 16０2", "啊阿\n", ""},
      {{"--decode=guobiao"}, "0x3021 0X3022", "啊阿\n", ""},
      {{"--decode=neima"}, "0xB0A1 0Xb0a2 (0xd6d0)", "啊阿中\n", ""},
      {{"--decode=unicode"}, "554A\n", "啊\n", ""},
      {{"--decode=unicode"}, "U+554A u+554a 4e2d", "啊啊中\n", ""},
      // Tokens that are no code of the form.
      {{"--decode"},
       "1601 abc",
       "啊\n",
       "1: abc is not a zone-position code (four decimal digits)"},
      {{"--decode"}, "U+554A 1601", "啊\n", "1: U+554A is not a zone-position code"},
      {{"--decode"}, "0x1601", "\n", "1: 0x1601 is not a zone-position code"},
      {{"--decode=neima"}, "B0A1G", "\n", "1: B0A1G is not a code of four hex digits"},
      {{"--decode=neima"}, "１６０１", "\n", "1: １６０１ is not a code of four hex digits"},
      {{"--decode=guobiao"}, "0x", "\n", "1: 0x is not a code of four hex digits (0 digits)"},
      {{"--decode=guobiao"}, "x3021", "\n", "1: x3021 is not a code of four hex digits"},
      {{"--decode=unicode"}, "0x554A", "\n", "1: 0x554A is not a code point"},
      {{"--decode=unicode"}, "U+ 554A", "啊\n", "1: U+ is not a code point"},
      {{"--decode=unicode"}, "554", "\n", "1: 554 is not a code point"},
      {{"--decode=unicode"}, "1601", "\n", "1: 1601 is not a character of GB 2312"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli({c.args, c.input});
    EXPECT_EQ(run.out, c.output) << c.args[0] << " " << c.input;
    // An empty error means the case must succeed; a refused code gives 1 while the rest of the
    // line is still written.
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << c.args[0] << " " << c.input;
    if (!c.error.empty()) {
      EXPECT_NE(run.err.find("standard input:" + c.error), std::string::npos) << run.err;
    }
  }
}

TEST(QuweiCli, SkipsAUtf8ByteOrderMarkAndReadsUtf16) {
  const std::string mark = "\xEF\xBB\xBF";
  // 啊阿 CR LF 中 and an emoji (a surrogate pair), with each byte-order mark.
  const std::string le = std::string("\xFF\xFE\x4A\x55\x3F\x96\x0D\x00\x0A\x00\x2D\x4E", 12) +
                         std::string("\x3D\xD8\x00\xDE", 4);
  // Both UTF-16 texts pass their lengths because they contain zero bytes, at which a plain C
  // string would end. Twelve bytes are the mark and five code units; the four after them are the
  // surrogate pair.
  const std::string be = std::string("\xFE\xFF\x55\x4A\x96\x3F\x00\x0D\x00\x0A\x4E\x2D", 12) +
                         std::string("\xD8\x3D\xDE\x00", 4);
  const std::string rows =
      "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n"
      "啊\t1601\t3021\tB0A1\tU+554A\t\t0759\t\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input, output;
  };
  // Only a mark at the very start is skipped. Later on it is a character that code page 936 lacks,
  // so it gives one space, and a mark alone gives not even an empty line. With --gbk the same
  // three bytes are ordinary text, and no line end is added after the result.
  const Case cases[] = {
      {"UTF-8 mark", {}, mark + "啊阿\n", "啊(1601) 阿(1602) \n"},
      {"UTF-8 mark, table", {"--table"}, mark + "啊", rows},
      {"UTF-8 mark, decode", {"--decode"}, mark + "1601", "啊\n"},
      {"a mark later on is a character", {}, "啊" + mark, "啊(1601)  \n"},
      {"a mark alone", {}, mark, ""},
      {"UTF-16LE", {}, le, "啊(1601) 阿(1602) \n中(5448)  \n"},
      {"UTF-16BE", {}, be, "啊(1601) 阿(1602) \n中(5448)  \n"},
      {"UTF-16LE, table", {"--table"}, std::string("\xFF\xFE\x4A\x55", 4), rows},
      {"UTF-16BE, decode",
       {"--decode"},
       std::string("\xFE\xFF\x00\x31\x00\x36\x00\x30\x00\x31", 10),
       "啊\n"},
      {"code page 936 has no marks",
       {"--gbk"},
       mark + "\xB0\xA1",
       lookup::ComposeResult(mark + "\xB0\xA1")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Piped(c.input, c.args), c.output) << c.what;
    // Fed a byte at a time, the marks are found all the same.
    EXPECT_EQ(RunCli({c.args, c.input, false, /*writePiece=*/1}).out, c.output) << c.what;
  }
  // Each file has its own mark.
  const std::string a = TempPath("mark-a.txt"), b = TempPath("utf16-b.txt");
  WriteFileBytes(a, mark + "啊\n");
  WriteFileBytes(b, le);
  // b ends without a line end, so its last line 中😀 runs on into the second reading of a. The mark
  // of a is skipped there too; left in, it would add a space before 啊.
  EXPECT_EQ(Piped("", {a, b, a}), "啊(1601) \n啊(1601) 阿(1602) \n" + ResultLine("中😀啊"));
}

TEST(QuweiCli, RefusesInvalidUtf16AndGivesItsOffset) {
  struct Case {
    const char* what;
    std::string input;
    const char* offset;
    std::string output;
  };
  // Offsets count bytes of the input as given, including the two of the mark: in the first case
  // the mark, 啊 and LF take six, so the lone surrogate is at 6. Finished lines are written; in the
  // second case 啊 has no line end before the fault, so nothing is.
  const Case cases[] = {
      {"a lone high surrogate", std::string("\xFF\xFE\x4A\x55\x0A\x00\x3D\xD8\x41\x00", 10),
       "byte offset 6", "啊(1601) \n"},
      {"a lone low surrogate", std::string("\xFE\xFF\x55\x4A\xDE\x00", 6), "byte offset 4", ""},
      {"an odd byte at the end", std::string("\xFF\xFE\x4A\x55\x0A\x00\x41", 7), "byte offset 6",
       "啊(1601) \n"},
      {"a high surrogate at the end", std::string("\xFF\xFE\x3D\xD8", 4), "byte offset 2", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli({{}, c.input});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_EQ(run.out, c.output) << c.what;
    EXPECT_NE(run.err.find(std::string("standard input: not valid UTF-16 at ") + c.offset),
              std::string::npos)
        << c.what << ": " << run.err;
  }
}

TEST(QuweiCli, AnswersHelpAndVersionAndRefusesUnknownOptions) {
  const CliRun help = RunCli({{"--help"}, ""});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: quwei-cli"), std::string::npos);
  // The help contains worked examples, and this one has to agree with what the default mode really
  // gives for that line.
  EXPECT_NE(help.out.find("\"x中\" gives \" 中(5448) \""), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("GB 18030-2022"), std::string::npos) << help.out;
  EXPECT_EQ(Piped("", {"--version"}), "quwei-cli 1.0\n");

  const CliRun unknown = RunCli({{"--bogus"}, "啊\n"});
  EXPECT_EQ(unknown.status, 2);
  // Nothing is written for 啊, although the input itself is valid.
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("'--bogus'"), std::string::npos);

  // The new modes, each with 啊 as its example.
  for (const char* text :
       {"啊 gives 啊 1601 3021 B0A1 U+554A", "\"unicode\":\"U+554A\"", "--decode=neima",
        "\"B0A1 0xb0a2\" gives 啊阿", "U+554A, u+554a, 554A", "1601, １６０１", "telegraph_tw\n",
        "002224290207\n             gives 中文信", "--form", "--explain"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  // One unknown decode form, then pairs of modes that exclude each other, in either order of the
  // options. Each must be refused without any output, and the message must point to --help.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--decode=hex"},
                                             {"--table", "--decode"},
                                             {"--json", "--table"},
                                             {"--decode=neima", "--json"},
                                             {"--decode=telegraph", "--form"},
                                             {"--explain", "--table"}}) {
    const CliRun refused = RunCli({args, "啊\n"});
    EXPECT_EQ(refused.status, 2) << args[0];
    EXPECT_EQ(refused.out, "") << args[0];
    EXPECT_NE(refused.err.find("--help"), std::string::npos) << refused.err;
  }
}

// The display width of a line of UTF-8 text: two columns for the wide characters of East Asia.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  // Works on UTF-16 units, so a character outside the basic plane arrives as two.
  for (const char16_t c : encoding::Utf16FromUtf8(line)) {
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // a high surrogate counted the pair
    // The ranges cover Hangul, the CJK blocks and the full-width forms. A high surrogate is taken
    // as wide too, so an emoji counts two columns. "中a" gives 3.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF);
    columns += wide ? 2 : 1;
  }
  return columns;
}

TEST(QuweiCli, HelpFitsEightyColumns) {
  const CliRun help = RunCli({{"--help"}, ""});
  ASSERT_EQ(help.status, 0);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < help.out.size();) {
    const std::size_t end = help.out.find('\n', at);
    // When no LF is left, end is npos and the length is far too large; substr then stops at the
    // end of the text.
    const std::string line = help.out.substr(at, end - at);
    EXPECT_LE(Columns(line), 80u) << line;
    ++lines;
    // The last line needs its own case: npos + 1 wraps to 0, and the loop would start again from
    // the beginning.
    at = end == std::string::npos ? help.out.size() : end + 1;
  }
  // Keeps the test from passing on empty or nearly empty help, where no line could be too wide.
  EXPECT_GT(lines, 50u);
}

// As the other modes: a full disk, or no standard output at all, is said, and the status is 2.
TEST(QuweiCli, SaysWhenTheHelpOrTheVersionCannotBeWritten) {
  for (const char* option : {"--help", "--version"}) {
    CliCall closed{{option}, ""};
    // The program starts with no standard output at all, so its first write there must fail.
    closed.closedOutput = true;
    const CliRun run = RunCli(closed);
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find("quwei-cli: cannot write the output: "), std::string::npos)
        << option << ": " << run.err;
    // Not each system has a device whose writes fail. Without one this half is passed over, and
    // the closed output above is still tested.
    if (const std::optional<std::string> full = FullDevice()) {
      CliCall call{{option}, ""};
      call.outputPath = *full;
      const CliRun onFull = RunCli(call);
      EXPECT_EQ(onFull.status, 2) << option;
      EXPECT_NE(onFull.err.find("quwei-cli: cannot write the output: "), std::string::npos)
          << option << ": " << onFull.err;
    }
  }
}

TEST(QuweiCli, FailsWhenTheOutputCannotBeWritten) {
  const std::optional<std::string> full = FullDevice();
  if (!full) GTEST_SKIP() << "no device here whose writes fail";
  // So short a result may stay in a buffer until the program ends, so a failure of the last flush
  // has to be noticed as well.
  CliCall call{{}, "啊阿\n"};
  call.outputPath = *full;
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << run.err;
}

// A line of 96 MiB through a pipe, made as it is written: whatever held the line, or its result
// (some 300 MiB; in the table, more), would show in the program's peak resident size.
TEST(QuweiCli, StreamsAGiantLineInBoundedMemory) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--table"}}) {
    CliCall call{args, ""};
    unsigned pieces = 0;
    // Called for the next piece of input until it returns false. It counts through a reference, so
    // the check below can see how far the program read.
    call.morePieces = [&pieces](std::string& piece) {
      if (pieces == 32) return false;
      // A new seed for each piece, so the line does not repeat itself. No line end is put between
      // pieces, and all 32 form one line.
      piece = MixedLine(1 << 20, 100 + pieces++);
      return true;
    };
    // The output is thrown away, so the test does not have to hold some 300 MiB itself.
    call.outputPath = NullDevice();
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.status, 0) << run.err;
    // A program that stopped reading early would use little memory too; this shows that it took
    // the whole line.
    EXPECT_EQ(pieces, 32u);
    if (!run.peakKib) GTEST_SKIP() << "the peak resident size is not known here";
    // The size is in KiB, so the limit is 40 MiB, less than half of the line alone.
    EXPECT_LT(*run.peakKib, 40 * 1024) << "KiB at the peak";
  }
}

}  // namespace
}  // namespace quwei::cli::test
