/*
 * Keeps the whole help text of the command line as one constant and hands out a view of it, with
 * no formatting, allocation or changing state. The examples, limits and exit statuses in it
 * restate by hand what other code does, and the compiler checks none of them, so a change of
 * behaviour has to be carried over here. For instance, the default of one thread for each core, at
 * most 16, is the clamp in ThreadsToUse, and status 2 for invalid UTF-8 is what Utf8Lines::Result
 * sets.
 */
#include "cli/usage.h"

namespace quwei::cli {
namespace {

constexpr char kUsage[] =
    R"usage(Usage: quwei-cli [--gbk] [--table | --json | --decode[=FORM]] [FILE]...
       quwei-cli [--form | --explain] [FILE]...
Writes every character of the input followed by its GB 2312 zone-position code
(区位码): 啊阿 gives "啊(1601) 阿(1602) ". Reads the FILEs one after the other,
as cat does, or standard input when there is none; "-" is standard input.

By default the input is UTF-8. Each line is converted to code page 936 (GBK; a
character that code page 936 cannot hold becomes "?", one byte) and queried
exactly as the desktop program queries its input box, and its result is written
in UTF-8: one result line for each input line. A line ends at LF or CR LF,
which is not part of it; a last line without either still gives a result line.

How a text is queried: character by character, as code page 936 cuts it. A
byte from 81 to FE followed by a byte from 40 to FE other than 7F is one
character of two bytes, CR LF is one character, and any other byte is a
character of one byte. A character of zones 16 to 87 gives itself and its code,
"啊(1601)"; any other character (a letter, a digit, a space, punctuation, "?",
a symbol of zones 1 to 15, a character of GBK outside GB 2312) gives nothing.
Every character is then followed by one space. So "x中" gives " 中(5448) ", and
"张三 李四" gives "张(5337) 三(4093)  李(3278) 四(4336) ".

A UTF-8 byte-order mark at the start of a file is skipped, and a file that
starts with a UTF-16 byte-order mark (as PowerShell 5 and Notepad write it) is
read as UTF-16, in every mode but --gbk.

Options:
  --gbk      The input is code page 936 bytes and is queried as one text, line
             breaks included (CR LF, a CR alone and an LF alone each give a
             space); a lead byte alone at the very end gives a space too. The
             result is written as code page 936 bytes, exactly as the desktop
             program would show it. With --table, --json and --decode: the
             input is code page 936, and so are the characters written.
  --table    One row for every character (line breaks give none), in the
             columns listed below, separated by tabs, after a header row:
             啊 gives 啊 1601 3021 B0A1 U+554A, an empty gb18030 column, 0759;
             镕 gives 镕, three empty columns, U+9555 and E946. Zones 1 to 9
             (punctuation, full-width letters, kana, Greek, Cyrillic, box
             drawing) are included: ， gives 0312 232C A3AC U+FF0C. With --gbk,
             a pair that code page 936 does not define gives its bytes alone.
             The two telegraph columns come last, so that scripts that read the
             first six go on working: 中 gives 0022 and 0022 there.
  --json     As --table, one JSON object per line instead of a row, with the
             fields of the columns; an empty column is null:
             {"character":"啊","quwei":"1601","guobiao":"3021","neima":"B0A1",
             "unicode":"U+554A","gb18030":null,"telegraph":"0759",
             "telegraph_tw":null}
  --decode[=FORM]
             The other way round: every code in the input gives its character.
             The input is cut into tokens, runs of ASCII letters and digits and
             of full-width digits (with the + of U+); anything else separates
             them. FORM, one of the forms listed below, says how the codes are
             written, and is never guessed: 3021 is the 区位码 of 镜 and the
             国标码 of 啊. So "啊(1601) 阿(1602)" gives 啊阿, and with
             --decode=neima "B0A1 0xb0a2" gives 啊阿. One output line for each
             input line, characters in UTF-8 (with --gbk, in code page 936). A
             token that is no code of the form, or a code that is no character
             of GB 2312 (a zone or position outside 01 to 94, a place that
             GB 2312 leaves empty such as 5590 to 5594, a code point outside
             GB 2312, a telegraph code that the book gives no character), is
             reported after the output, naming the file, the line and the
             token; the rest is still written.
  --form     For filling in a form by hand: one block for each input line (a
             name). A header row, then a row for each character but spaces:
             the character, its 区位码 as the forms want it (0000 for a
             character outside GB 2312, as they say to write it), its
             telegraph code in the mainland's book (大陆) and in Taiwan's
             (台湾), ---- where a book has none; cells separated by tabs, so
             that the block lines up in a terminal and pastes into a
             spreadsheet as cells. Then one note line (注：) for each
             character that needs one: not in GB 2312 (the form takes 0000);
             in the 通用规范汉字表 but not in GB 2312; a traditional
             character, with the simplified character of GB 2312 offered as a
             suggestion only (張 stays 0000, never 张's 5337); the two books
             giving different codes. An empty line between two blocks. UTF-8
             only (not with --gbk).
  --explain  Every reading of each code, as an exam question writes it: four
             digits or hex digits (2083, B4F3), with 0x before them or H after
             them (0x3473, B4F3H), in full-width digits and letters too. Each
             is tried as a 区位码, a 国标码 (bytes 21H to 7EH, zone and
             position + 20H), a 机内码 (bytes A1H to FEH, 国标码 + 80H each)
             and a telegraph code of each book, with the steps, and each form
             that it does not fit says why: 3021 is 镜 as a 区位码, 啊 as a
             国标码, no 机内码, and 毒 as a telegraph code. Never a guess. A
             character gives all its codes, with the steps the other way: 大
             is 2083, 3473, B4F3. Spaces and punctuation separate them; a
             token that is no code of four digits, or a code that means
             nothing in any form, is reported after the output as for
             --decode. UTF-8 only (not with --gbk).
  --help     Shows this help.
  --version  Shows the version.

Columns of the table (--table, --json):
  character  the character (a tab, a CR and \ written \t, \r, \\)
  quwei      区位码: zone and position, two decimal digits each
  guobiao    国标码: zone + 0x20 and position + 0x20, in hex
  neima      机内码: zone + 0xA0 and position + 0xA0, in hex: the character's
             bytes in GB 2312 and code page 936
  unicode    the Unicode code point, as GB 18030 and code page 936 map the
             character (0104 is U+00B7, 0110 U+2014)
  gb18030    for a character outside GB 2312 (quwei, guobiao and neima then
             stay empty), its bytes in hex by GB 18030-2022, the edition in
             force: one, two or four bytes, one code for every code point
  telegraph  the Chinese telegraph code (中文电码) in the mainland's book
             (标准电码), four digits; empty where the book has none (捡)
  telegraph_tw
             the telegraph code in Taiwan's book, four digits; two, separated
             by a space, for the two characters that have two (塵 1057 7775).
             The character is looked up as written, never converted between
             traditional and simplified: 個 is 0222 in Taiwan's book and has no
             mainland code. The codes come from the Unicode Han Database
             (Unihan: kMainlandTelegraph, kTaiwanTelegraph)

Forms of the codes (--decode=FORM):
  quwei      (the default) 区位码: four decimal digits, ASCII or full-width:
             1601, １６０１
  guobiao    国标码: four hex digits in either case, with 0x or without:
             3021, 0x3021
  neima      机内码: four hex digits in either case, with 0x or without:
             B0A1, 0xb0a1
  unicode    the code point: four to six hex digits, with U+ or u+ or
             without: U+554A, u+554a, 554A
  telegraph  a telegraph code of the mainland's book: four decimal digits,
             ASCII or full-width; a run of digits whose length is a multiple
             of four is that many codes, as forms write them: 002224290207
             gives 中文信; any other run is reported
  telegraph-tw
             the same in Taiwan's book: 7115 1129 2429 gives 陳大文

Exit status:
  0          all went well
  1          --decode or --explain met tokens that give no character
  2          the input was not valid UTF-8 or UTF-16 (the message gives the
             byte offset where the invalid sequence starts, and hints at --gbk
             where the bytes read as GBK; that file's output ends before the
             line that holds it, or within it for a line of more than 64 KiB,
             and with --table or --json before the character; the other files
             are still read), a file could not be read (the other files are
             still read), the
             output (this help and the version too) could not be written, or
             the command line was wrong

Environment:
  QUWEI_THREADS
             how many threads share a large input in the query modes (by
             default one for each core, at most 16); 1 keeps to one thread.
             The output is the same whatever the number.
)usage";

}  // namespace

// The view points into an array of static storage, so it stays valid until the program ends and a
// caller can keep it without a copy and has nothing to free. Nothing is built on first use, so
// calls from several threads need no order. Since help2man reads this text too, its layout carries
// meaning: the Usage: line at the start, headings at the left margin that end in a colon, and
// indented options with at least two spaces, or a line break, before their description, as after
// --explain and --decode[=FORM]. With a single space there, option and description could no longer
// be told apart.
std::string_view UsageText() {
  // The array becomes a pointer to its first character, and the view finds its length by counting
  // up to the terminating null. That null is therefore not part of the view, and a null character
  // put into the text would cut the help short at that place. The length counts bytes, not
  // characters or columns: 啊 is one character but three bytes in UTF-8. Which bytes the Chinese
  // characters become is settled by the compiler's execution character set, as for any plain char
  // literal, so the build has to use UTF-8 there for the help to be UTF-8.
  return kUsage;
}

}  // namespace quwei::cli
