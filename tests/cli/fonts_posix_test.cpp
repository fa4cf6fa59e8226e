// The font export of the built quwei-cli, checked against Debian's own fonts read by another
// route: pcf2bdf turns the PCF into BDF text, and the small reader here parses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "encoding/codepage.h"
#include "lookup/gb2312.h"

namespace quwei::cli::test {
namespace {

const std::string kFonts = "/usr/share/fonts/X11/misc/";
const std::string kTiny = QUWEI_FONT_FIXTURES "/tiny.bdf";

bool Exists(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0;
}

// A BDF font as pcf2bdf writes it: each glyph by its encoding, placed in the square cell of the
// font's pixel size, its top row at FONT_ASCENT - (y offset + height), rows of 0/1 pixels.
struct BdfFont {
  int size = 0;
  std::map<unsigned, std::vector<std::string>> cells;  // rows of '0' and '1'
};

// Each keyword's latest value is kept, so PIXEL_SIZE and FONT_ASCENT must come before the first
// BITMAP, and a glyph's ENCODING and BBX before its own BITMAP, which is where the cell is built.
BdfFont ReadBdf(const std::string& text) {
  BdfFont font;
  int ascent = 0;
  std::istringstream in(text);
  std::string line;
  unsigned encoding = 0;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "PIXEL_SIZE") words >> font.size;
    if (key == "FONT_ASCENT") words >> ascent;
    if (key == "ENCODING") words >> encoding;
    if (key == "BBX") words >> w >> h >> xoff >> yoff;
    if (key != "BITMAP") continue;
    std::vector<std::string> cell(static_cast<std::size_t>(font.size),
                                  std::string(static_cast<std::size_t>(font.size), '0'));
    // The row of the cell that the box's top row falls on: with an ascent of 14, a box 16 high at
    // y offset -2 gives 14 - (-2 + 16) = 0.
    const int top = ascent - (yoff + h);
    // The row count is tested before getline, so the line after the last bitmap row is left for
    // the outer loop to read as a keyword.
    for (int row = 0; row < h && std::getline(in, line); ++row) {
      for (int col = 0; col < w; ++col) {
        // One hex digit holds four pixels, the leftmost in its high bit: column 5 is in digit 1,
        // shifted down by 3 - 1 = 2.
        const int nibble =
            std::stoi(line.substr(static_cast<std::size_t>(col / 4), 1), nullptr, 16);
        if ((nibble >> (3 - col % 4) & 1) == 0) continue;
        // Ink outside the cell makes at() throw, a negative index too, since the cast turns it
        // into a huge one; the reference is never silently cut off.
        cell.at(static_cast<std::size_t>(top + row)).at(static_cast<std::size_t>(xoff + col)) = '1';
      }
    }
    font.cells[encoding] = cell;
  }
  return font;
}

// The HZK bytes of a cell: rows, most significant bit first, padded to whole bytes.
std::string RowBytes(const std::vector<std::string>& cell) {
  std::string bytes;
  for (const std::string& row : cell) {
    for (std::size_t x = 0; x < row.size(); x += 8) {
      unsigned char byte = 0;
      // A row that is no multiple of 8 ends early here and leaves the low bits zero: 10 pixels
      // take two bytes, the second with only its top two bits in use.
      for (std::size_t b = 0; b < 8 && x + b < row.size(); ++b) {
        if (row[x + b] == '1') byte |= static_cast<unsigned char>(0x80 >> b);
      }
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

// Exports through the program into a file and returns its bytes. The run must succeed without a
// word on standard error, so runs expected to warn call RunCli themselves. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::string Hzk(const std::string& font, const std::vector<std::string>& more = {}) {
  const std::string out = TempPath("export.hzk");
  std::vector<std::string> args = {"--hzk", "--font=" + font, "-o", out};
  args.insert(args.end(), more.begin(), more.end());
  const CliRun run = RunCli({args, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string bytes = ReadFileBytes(out);
  // The name is the same for every call, so a file left here could be taken for the result of a
  // later export that wrote nothing.
  unlink(out.c_str());
  return bytes;
}

std::string GbkPairText(lookup::ZonePosition code) {
  // GBK puts GB 2312 at 0xA0 above zone and position: 1601 becomes B0 A1, 啊. The pair has no
  // closing zero, hence the explicit length below.
  const char pair[2] = {static_cast<char>(0xA0 + code.zone),
                        static_cast<char>(0xA0 + code.position)};
  return encoding::Utf8FromGbk({pair, 2});
}

// The parameter is the font's file name without its folder and .pcf.gz.
class WholeFont : public testing::TestWithParam<const char*> {};

// Every place of the 94 x 94: the glyph that pcf2bdf's BDF gives, where GB 2312 holds a
// character and the font has it, else zeros (also where the font has a glyph GB 2312 does not:
// guob16 holds GB 8565 characters in zones 10 to 15 and 90 to 94).
TEST_P(WholeFont, EveryGlyphIsTheOneThatPcf2bdfGives) {
  const std::string font = kFonts + GetParam() + ".pcf.gz";
  ASSERT_TRUE(Exists(font)) << font << " is missing: scripts/setup installs its package";
  const std::string pcf = TempPath(std::string(GetParam()) + ".pcf");
  const std::string bdf = TempPath(std::string(GetParam()) + ".bdf");
  ASSERT_EQ(std::system(("gzip -dc '" + font + "' > '" + pcf + "' && pcf2bdf -o '" + bdf + "' '" +
                         pcf + "'")
                            .c_str()),
            0);
  const BdfFont reference = ReadBdf(ReadFileBytes(bdf));
  unlink(pcf.c_str());
  unlink(bdf.c_str());
  // A glyph missing from the reference is expected blank below, so a conversion or parse that lost
  // glyphs has to stop the test here.
  ASSERT_GE(reference.cells.size(), 7445u);

  const std::string hzk = Hzk(font);
  // Rows are padded to whole bytes: 16 pixels give 16 x 2 = 32 bytes a glyph, 24 pixels give 24 x
  // 3 = 72.
  const std::size_t glyphBytes =
      static_cast<std::size_t>(reference.size * ((reference.size + 7) / 8));
  ASSERT_EQ(hzk.size(), 94 * 94 * glyphBytes);
  int held = 0, inked = 0, wrong = 0;
  for (int q = 1; q <= 94; ++q) {
    for (int w = 1; w <= 94; ++w) {
      const lookup::ZonePosition code{q, w};
      // Zeros stand unless both conditions below hold, so an unassigned place must be blank even
      // if the font draws something there.
      std::string expected(glyphBytes, '\0');
      const auto it = reference.cells.find(lookup::GuobiaoCode(code));
      if (lookup::HoldsCharacter(code)) {
        ++held;
        if (it != reference.cells.end()) expected = RowBytes(it->second);
      }
      // Glyphs lie zone by zone without gaps: 1601 is number 15 x 94 + 0 = 1410, at byte 45,120 of
      // a 16-pixel font.
      const std::string got = hzk.substr(((q - 1) * 94 + (w - 1)) * glyphBytes, glyphBytes);
      // Each mismatch is counted, but only the first five are reported one by one; the total is
      // checked after the loops.
      if (got != expected && ++wrong <= 5) ADD_FAILURE() << "the glyph at " << q * 100 + w;
      if (got.find_first_not_of('\0') != std::string::npos) ++inked;
    }
  }
  EXPECT_EQ(held, 7445);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inked, 7400);  // all but the full-width space and a few blank symbols
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, WholeFont, testing::Values("gb16st", "gb24st", "guob16"));

TEST(FontExport, TheDefaultFontIsTheIsasSong16) {
  const CliRun run = RunCli({{"--hzk", "--zones=16-16"}, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  // One export goes to standard output and the other to a file, so this also holds the two ways of
  // writing to the same bytes.
  EXPECT_EQ(run.out, Hzk(kFonts + "gb16st.pcf.gz", {"--zones=16-16"}));
}

// The hand-made font (tests/cli/fonts/tiny.bdf, 10 x 10, by Unicode): 啊 fills its cell, 阿 is
// three pixels wide and two high at its own offsets, 。 (zone 1) sits on the baseline.
TEST(FontExport, EachScanOrderOnAHandMadeFont) {
  struct Case {
    std::vector<std::string> args;
    std::size_t offset;  // in the export of the zones asked for
    std::vector<unsigned char> bytes;
  };
  // Ten rows of two bytes. The last, FF C0, is a full row of ten pixels; the one before it, 80 40,
  // has only its leftmost and rightmost pixels set.
  const std::vector<unsigned char> ahRows = {0x80, 0x00, 0xC0, 0x00, 0xA0, 0x00, 0x90,
                                             0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00,
                                             0x80, 0x00, 0x80, 0x40, 0xFF, 0xC0};
  // A glyph takes 20 bytes, so offset 20 is the second place of the first zone asked for and 40
  // the third. In columns the top pixel is the high bit; in pages each byte is eight rows of one
  // column with the top pixel in the low bit, so the second column's pixel in row 1 is 0x40 in
  // columns and 0x02 in pages. Inverting leaves the six padding bits zero, and a place without a
  // glyph stays blank.
  const Case cases[] = {
      {{"--zones=16"}, 0, ahRows},
      {{"--zones=16", "--order=rows"}, 0, ahRows},
      {{"--zones=16"}, 20, {0, 0, 0, 0, 0x07, 0x00, 0x05, 0x00, 0, 0,
                            0, 0, 0, 0, 0,    0,    0,    0,    0, 0}},
      {{"--zones=1"}, 40, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x00, 0x60, 0x00, 0, 0}},
      {{"--zones=16", "--order=columns"}, 0, {0xFF, 0xC0, 0x40, 0x40, 0x20, 0x40, 0x10,
                                              0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40,
                                              0x00, 0x40, 0x00, 0x40, 0x00, 0xC0}},
      {{"--zones=16", "--order=pages"}, 0, {0xFF, 0x02, 0x04, 0x08, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x03, 0x02, 0x02, 0x02,
                                            0x02, 0x02, 0x02, 0x02, 0x02, 0x03}},
      {{"--zones=16", "--order=pages"},
       20,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x0C, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{"--zones=16", "--invert"}, 0, {0x7F, 0xC0, 0x3F, 0xC0, 0x5F, 0xC0, 0x6F, 0xC0, 0x7F, 0xC0,
                                       0x7F, 0xC0, 0x7F, 0xC0, 0x7F, 0xC0, 0x7F, 0x80, 0x00, 0x00}},
      {{"--zones=16", "--invert"}, 40, std::vector<unsigned char>(20, 0)},  // 1603: no glyph
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    const std::string hzk = Hzk(kTiny, c.args);
    // Whole zones only: 94 places of 20 bytes each.
    ASSERT_EQ(hzk.size() % (94 * 20), 0u) << what;
    EXPECT_EQ(hzk.substr(c.offset, 20), std::string(c.bytes.begin(), c.bytes.end())) << what;
  }
}

// A subset for a text of zones 1 to 9 and 16 to 87, repeats, line breaks and characters outside
// GB 2312: its glyphs are those of the whole export, its index finds each character of the text
// and no other, in the generated C compiled and run here.
TEST(FontExport, TheSubsetAgreesWithTheWholeExportAndItsSearchFindsTheText) {
  // The seed is fixed, and the generator's sequence is set by the C++ standard, so each run tests
  // the same text.
  std::mt19937 random(26);
  // A set drops repeats and runs in ascending order, which is just what the index is compared with
  // below.
  std::set<int> held;
  std::string text = "镕A\n";
  std::vector<std::string> pieces;  // outside GB 2312: a character of GBK only, and ASCII
  for (int i = 0; i < 400; ++i) {
    // Every fifth draw is from zones 1 to 9, the others from 16 to 87. The draws inside braces are
    // made left to right, zone first.
    const lookup::ZonePosition code{
        i % 5 == 0 ? 1 + static_cast<int>(random() % 9) : 16 + static_cast<int>(random() % 72),
        1 + static_cast<int>(random() % 94)};
    // Places without a character are passed over, so the text has at most 400 different pieces.
    if (!lookup::HoldsCharacter(code)) continue;
    held.insert(lookup::QuweiNumber(code));
    pieces.push_back(GbkPairText(code) + (i % 40 == 0 ? "\r\n" : ""));
  }
  pieces.insert(pieces.end(), pieces.begin(), pieces.begin() + 30);  // repeats
  for (const std::string& piece : pieces) text += piece;
  const std::string source = TempPath("subset.c");
  const CliRun run = RunCli({{"--glyphs", "-o", source}, text});
  // Status 1 with a file written: the subset is usable, but characters of the text were left out
  // of it.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not in GB 2312 and not in the subset: 镕 (U+9555), A (U+0041)"),
            std::string::npos)
      << run.err;
  const std::string c = ReadFileBytes(source);
  EXPECT_NE(c.find("Copyright (c) 1988  The Institute of Software, Academia Sinica."),
            std::string::npos);

  // The glyphs and the index, as the file writes them.
  const std::string hzk = Hzk(kFonts + "gb16st.pcf.gz");
  std::vector<std::string> glyphs;
  std::vector<std::pair<int, int>> index;
  std::istringstream lines(c);
  std::string line, glyph;
  bool inGlyphs = false, inIndex = false;
  while (std::getline(lines, line)) {
    // rfind from position 0 matches only at the start of the line, so a mention of the name
    // further in does not switch the reading on.
    if (line.rfind("const unsigned char quwei_glyphs", 0) == 0) inGlyphs = true;
    if (line.rfind("const struct quwei_glyph_entry", 0) == 0) inIndex = true;
    // Cleared before the glyph lines are read, so that the brace closing the array is not counted
    // as the end of one more glyph.
    if (line == "};") inGlyphs = inIndex = false;
    if (inGlyphs) {
      for (std::size_t at = line.find("0x"); at != std::string::npos;
           at = line.find("0x", at + 1)) {
        glyph += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
      }
      // The bytes gather until a closing brace, so one glyph may spread over several lines;
      // exchange stores it and leaves an empty string for the next.
      if (line.find('}') != std::string::npos) glyphs.push_back(std::exchange(glyph, ""));
    }
    int code, i;
    // Lines that do not hold both numbers, such as the declaration itself, are skipped.
    if (inIndex && std::sscanf(line.c_str(), " {%d, %d}", &code, &i) == 2)
      index.emplace_back(code, i);
  }
  // Both sizes must match before the loop, which steps through the set with no end check of its
  // own.
  ASSERT_EQ(index.size(), held.size());
  ASSERT_EQ(glyphs.size(), held.size());
  auto expected = held.begin();
  for (std::size_t i = 0; i < index.size(); ++i, ++expected) {
    const auto [code, at] = index[i];
    EXPECT_EQ(code, *expected);
    // The code splits into zone and position by 100, and the whole export starts at zone 1: 1601
    // gives (15 x 94 + 0) x 32 = 45,120.
    const std::size_t offset = ((code / 100 - 1) * 94 + code % 100 - 1) * 32;
    EXPECT_EQ(glyphs.at(static_cast<std::size_t>(at)), hzk.substr(offset, 32)) << code;
    // The comment names the character and its code.
    const lookup::ZonePosition place{code / 100, code % 100};
    // Adding 10000 and dropping the first digit keeps the leading zero: 103 becomes 10103, then
    // "0103".
    EXPECT_NE(
        c.find(": " + GbkPairText(place) + " " + std::to_string(10000 + code).substr(1) + " */"),
        std::string::npos)
        << code;
  }

  const std::string driver = TempPath("find.c");
  const std::string program = TempPath("find");
  // The driver includes the generated C directly and asks for all codes from 0 to 9999, including
  // those that are no place at all, so a search that finds too much shows up as well. It prints a
  // checksum for each glyph found rather than its bytes.
  WriteFileBytes(driver, "#include <stdio.h>\n#include \"" + source + "\"\n" + R"c(
int main(void) {
    unsigned code, sum;
    int b;
    for (code = 0; code <= 9999; ++code) {
        const unsigned char *glyph = quwei_find_glyph(code);
        if (!glyph) continue;
        for (sum = 0, b = 0; b < QUWEI_GLYPH_BYTES; ++b) sum = sum * 31 + glyph[b];
        printf("%u %u\n", code, sum);
    }
    return 0;
}
)c");
  // With -Werror even a warning in the generated C fails the test.
  ASSERT_EQ(
      std::system(
          ("cc -std=c99 -Wall -Wextra -Werror -o '" + program + "' '" + driver + "'").c_str()),
      0);
  const std::string found = TempPath("found.txt");
  ASSERT_EQ(std::system(("'" + program + "' > '" + found + "'").c_str()), 0);
  std::istringstream results(ReadFileBytes(found));
  std::set<int> foundCodes;
  unsigned code, sum;
  while (results >> code >> sum) {
    foundCodes.insert(static_cast<int>(code));
    const std::string g = hzk.substr(((code / 100 - 1) * 94 + code % 100 - 1) * 32, 32);
    // The same sum as in the driver, with the same unsigned wraparound. The cast matters where
    // char is signed: a byte of 0x80 or more would otherwise be added as a negative number.
    unsigned want = 0;
    for (char byte : g) want = want * 31 + static_cast<unsigned char>(byte);
    EXPECT_EQ(sum, want) << code;
  }
  // Equal sets prove both directions: no character of the text is missing and no other code is
  // found.
  EXPECT_EQ(foundCodes, held);
}

TEST(FontExport, TheHelpSaysTheOffsetRuleOfTheChoiceMade) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  };
  // The figures follow from the options: zones 16 to 87 are 72 zones, a 24-pixel glyph takes 24 x
  // 3 = 72 bytes, and a 10-pixel one in pages takes 2 x 10 = 20. The help option stands first in
  // some cases and last in another.
  const Case cases[] = {
      {{"--hzk", "--zones=16-87", "--help"},
       {"((q - 16) x 94 + (w - 1)) x 32  (q from 16 to 87)", "72 x 94 x 32 = 216,576 bytes"}},
      {{"--help", "--hzk", "--font=" + kFonts + "gb24st.pcf.gz"},
       {"((q - 1) x 94 + (w - 1)) x 72", "94 x 94 x 72 = 636,192 bytes"}},
      {{"--help", "--hzk", "--font=" + kTiny, "--zones=3", "--order=pages"},
       {"((q - 3) x 94 + (w - 1)) x 20  (q = 3)", "scanned in pages"}},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli({c.args, ""});
    EXPECT_EQ(run.status, 0);
    for (const std::string& s : c.says) EXPECT_NE(run.out.find(s), std::string::npos) << s;
  }
}

TEST(FontExport, TheGlyphSheetIsAPngOfTheZone) {
  const std::string png = TempPath("sheet.png");
  const CliRun run = RunCli({{"--glyph-sheet=16", "-o", png}, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string bytes = ReadFileBytes(png);
  // 33 bytes are the PNG signature of 8 and the whole IHDR chunk of 25, so a longer file has
  // something after its header.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The chunk's type follows the signature and the 4 bytes of the chunk's length.
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // The list is kept outside the folders looked at here, or it would show up among their names.
  // With -A hidden files are listed too, so a temporary one left behind is seen.
  const std::string list = TempPath("names.txt");
  if (std::system(("ls -A '" + folder + "' > '" + list + "'").c_str()) != 0) return names;
  std::istringstream in(ReadFileBytes(list));
  for (std::string name; std::getline(in, name);) names.push_back(name);
  return names;
}

// Each bad input: its message, its exit status, and no file written (an old one left as it was).
TEST(FontExport, BadInputsSayWhatIsWrongAndWriteNothing) {
  const std::string folder = TempPath("bad");
  // The folder is emptied first because its exact contents are compared below; "taken" is a
  // folder, so no file can be written under that name.
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/taken'").c_str()), 0);
  const std::string notFont = folder + "/notes.txt";
  WriteFileBytes(notFont, "not a font at all\n");
  const std::string out = folder + "/out";
  const std::string outline = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  ASSERT_TRUE(Exists(outline)) << "fonts-noto-cjk is missing: scripts/setup installs it";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string says;
  };
  // Status 1 is for a valid text that has nothing to export; wrong options, unusable fonts,
  // unwritable outputs and invalid UTF-8 give 2.
  const Case cases[] = {
      {{"--hzk", "--font=" + notFont, "-o", out}, "", 2, "notes.txt is not a font"},
      {{"--hzk", "--font=" + folder + "/none.pcf", "-o", out}, "", 2, "cannot open the font"},
      {{"--hzk", "--font=" + outline, "-o", out},
       "",
       2,
       "is an outline font: this export takes bitmap fonts"},
      {{"--hzk", "--size=24", "-o", out}, "", 2, "has no bitmap glyphs of 24 pixels (it has 16)"},
      {{"--hzk", "-o", folder + "/missing/out"}, "", 2, "cannot write"},
      {{"--hzk", "-o", folder + "/taken"}, "", 2, "cannot write"},
      {{"--glyphs", "-o", out}, "ABC \n", 1, "no character of GB 2312: nothing written"},
      {{"--glyphs", "-o", out}, "啊\xff", 2, "not valid UTF-8"},
      {{"--hzk", "--zones=0-3", "-o", out}, "", 2, "zones are A-B"},
      {{"--hzk", "--zones=30-20", "-o", out}, "", 2, "zones are A-B"},
      {{"--glyphs", "--zones=16-87", "-o", out}, "啊", 2, "'--zones' goes with --hzk"},
      {{"--hzk", "--table", "-o", out}, "", 2, "cannot be used together"},
      {{"--hzk", "--glyphs", "-o", out}, "", 2, "cannot be used together"},
      {{"--hzk", "--order=diagonal", "-o", out}, "", 2, "unknown order"},
      {{"--font=" + kTiny}, "", 2, "'--font' goes with --hzk, --glyphs or --glyph-sheet"},
      {{"--glyph-sheet=95", "-o", out}, "", 2, "needs one zone"},
      {{"--hzk", "-o"}, "", 2, "'-o' needs the name of the file"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so a case that damages the file does not make the following ones
    // fail.
    WriteFileBytes(out, "old");
    const CliRun run = RunCli({c.args, c.input});
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(run.status, c.status) << what << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << what << run.err;
    EXPECT_EQ(ReadFileBytes(out), "old") << what;
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"notes.txt", "out", "taken"})) << what;
  }
}

// Ink outside the cell is cut off and said, a glyph the font lacks is said and left blank, and
// the file is still written, with status 1.
TEST(FontExport, WhatTheFontCannotGiveIsNamedAndTheRestWritten) {
  const std::string out = TempPath("clipped.hzk");
  const CliRun run = RunCli({{"--hzk", "--font=" + kTiny, "--zones=54", "-o", out}, ""});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("1 glyph of tiny.bdf has ink outside its 10 x 10 cell, which was cut "
                         "off: 中 (U+4E2D) 5448"),
            std::string::npos)
      << run.err;
  const std::string hzk = ReadFileBytes(out);
  ASSERT_EQ(hzk.size(), 94u * 20);
  // 5448 is place 47 from zero, and its last row starts 18 bytes in; 00 40 is the bottom right
  // pixel. The length is given because the literal starts with a zero byte.
  EXPECT_EQ(hzk.substr(47 * 20 + 18, 2), std::string("\x00\x40", 2));  // the pixel that fits

  const std::string source = TempPath("lacking.c");
  const CliRun lacking = RunCli({{"--glyphs", "--font=" + kTiny, "-o", source}, "啊埃\n"});
  EXPECT_EQ(lacking.status, 1);
  EXPECT_NE(lacking.err.find("tiny.bdf has no glyph for 埃 (U+57C3) 1603: the subset holds blank "
                             "glyphs for them"),
            std::string::npos)
      << lacking.err;
  const std::string c = ReadFileBytes(source);
  // Glyph 1 is the second in the subset: the missing character keeps its entry, filled with zeros.
  EXPECT_NE(c.find("/* 1: 埃 1603 */\n    {0x00, 0x00, 0x00"), std::string::npos) << c;
  EXPECT_NE(c.find("Made by hand for quwei's tests; no rights reserved.\n   A test fixture."),
            std::string::npos);
}

}  // namespace
}  // namespace quwei::cli::test
