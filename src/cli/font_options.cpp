/*
 * Turns command-line arguments into a FontOptions, checks that the chosen options fit together,
 * and builds the help text of the font export. TakeFontOption handles one argument at a time and
 * notes how the mode and the first shaping option were spelled. Options may come in any order, so
 * CheckFontOptions has to run after the last argument; it uses those spellings in its messages.
 * FontUsageText puts the arguments through the same parser, so that the help can state the offset
 * rule for the options actually given.
 */
#include "cli/font_options.h"

#include <charconv>

#include "cli/font_mode.h"

namespace quwei::cli {
namespace {

// Printed as it stands, including the line break right after the opening parenthesis. The
// defaults, option names and generated C names are written out by hand here, so a change to them
// in the code has to be repeated. The sizes follow from padding rows to whole bytes: 24 pixels are
// 3 bytes a row, times 24 rows is 72.
constexpr char kFontUsage[] =
    R"usage(
Dot-matrix fonts in 区位码 order, for devices that find a glyph by its 区位码:
  quwei-cli --hzk [--font=FONT] [--zones=A-B] [--order=ORDER] [-o FILE]
  quwei-cli --glyphs [--font=FONT] [--order=ORDER] [-o FILE.c] [FILE]...
  quwei-cli --glyph-sheet=ZONE [--font=FONT] -o FILE.png
(The Windows build of quwei-cli has no FreeType, and so no font export.)

  --hzk      The whole font in 区位码 order (the HZK layout): 94 x 94 glyphs,
             zone 1 position 1 first; each glyph its rows top to bottom, each
             row left to right, most significant bit first, 1 for ink, rows
             padded to whole bytes. A place that GB 2312 leaves empty, or that
             the font has no glyph for, is all zeros. 16 x 16 pixels take 32
             bytes a glyph, 24 x 24 take 72, 48 x 48 take 288.
  --zones=A-B
             Only zones A to B (or one zone, --zones=A): --zones=16-87 for the
             Chinese characters alone.
  --glyphs   Only the characters of the input (UTF-8, or code page 936 with
             --gbk), once each in 区位码 order, as a C source file: an array
             quwei_glyphs of the glyphs, each with a comment giving its
             character and code; a table quwei_glyph_index of their 区位码
             (zone x 100 + position), ascending, with each glyph's index; and
             quwei_find_glyph(code), the binary search over it. The font's
             notice (its COPYRIGHT and NOTICE properties) heads the file.
             Line breaks are skipped; every other character outside GB 2312
             (ASCII included) is named in a message and left out, the rest is
             still written, and the exit status is 1.
  --glyph-sheet=ZONE
             One zone as a PNG picture to check by eye: its 94 glyphs in a grid
             of ten columns, each under its 区位码, as the export has them.
  --font=FONT
             The bitmap font to read (with FreeType): PCF, gzip-compressed or
             not, or BDF, indexed by Unicode or by GB 2312. By default the ISAS
             Song 16, /usr/share/fonts/X11/misc/gb16st.pcf.gz (Debian's
             xfonts-base). Others: gb16fs.pcf.gz (Fangsong 16), gb24st.pcf.gz
             (Song 24), both xfonts-base; guob16.pcf.gz (xfonts-intl-chinese)
             and cc48s.pcf.gz (xfonts-intl-chinese-big). A glyph sits in its
             square cell of the font's pixel size as the font places it.
  --size=PIXELS
             The bitmap size to take from a font that has several.
  --order=ORDER
             rows (the default, as above); columns: each column left to right,
             its pixels top to bottom, most significant bit first, columns
             padded to whole bytes; pages: bands of 8 rows top to bottom, one
             byte for each column of a band with the band's top pixel in the
             least significant bit (SSD1306-style displays).
  --invert   1 for paper and 0 for ink in every glyph (the places without a
             glyph stay all zeros).
  -o FILE, --output=FILE
             Writes FILE, whole or not at all (a new file renamed into place),
             instead of standard output ("-").

)usage";

// Follows the offset rule in the help; its leading line break makes the blank line between them.
// The numbers must agree with what RunFontExport returns.
constexpr char kFontExitStatus[] =
    R"usage(
  The font export's exit status: 0 when all went well; 1 when the file was
  written but lacks something (a character outside GB 2312, a character the
  font has no glyph for, ink outside the glyph's cell, or no character of
  GB 2312 in the input, and then nothing is written); 2 when nothing was
  written: the font is missing, is no font, is an outline font (the export
  takes bitmap fonts) or has no glyphs of the size, the input is not valid, or
  the output cannot be written.
)usage";

// A text shorter than the prefix is no special case: substr stops at the end of the text and the
// comparison fails.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Naming the same mode twice is accepted; two different modes are an error.
bool SetMode(FontOptions& options, FontExport mode, std::string_view arg, std::string& error) {
  if (options.mode != FontExport::kNone && options.mode != mode) {
    error = "'" + options.modeOption + "' and '" + std::string(arg) + "' cannot be used together";
    return false;
  }
  options.mode = mode;
  // Keeps the option without its value, "--glyph-sheet" from "--glyph-sheet=16", for later
  // messages. Without a '=' find gives npos and the whole argument is kept.
  options.modeOption = std::string(arg.substr(0, arg.find('=')));
  return true;
}

// The whole text has to be a number: "16px" is refused because from_chars stops at the 'p', and a
// value too large for int is refused through `error`. A minus sign does parse, so callers check
// the range themselves.
std::optional<int> Number(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Returns how many arguments were used: 1, or 2 for "-o" with its file name next. 0 means that the
// argument is no font option and `options` is unchanged; -1 means a bad value or a conflict, with
// `error` set.
int TakeFontOption(const std::vector<std::string>& args, std::size_t i, FontOptions& options,
                   std::string& error) {
  const std::string_view arg = args[i];
  int taken = 1;
  bool shapes = true;  // an option that shapes an export rather than choosing one
  if (arg == "--hzk") {
    if (!SetMode(options, FontExport::kHzk, arg, error)) return -1;
    shapes = false;
  } else if (arg == "--glyphs") {
    if (!SetMode(options, FontExport::kGlyphs, arg, error)) return -1;
    // The bare form is caught as well, so that the user is told a zone is needed instead of the
    // option being passed over as unknown.
    shapes = false;
  } else if (StartsWith(arg, "--glyph-sheet=") || arg == "--glyph-sheet") {
    const std::string_view prefix = "--glyph-sheet=";
    const auto zone = arg == "--glyph-sheet" ? std::nullopt : ParseZones(arg.substr(prefix.size()));
    // ParseZones also accepts ranges, so "16-17" has to be refused here, while "16" and "16-16"
    // both pass.
    if (!zone || zone->first != zone->last) {
      error = "'" + std::string(arg) + "' needs one zone, 1 to 94: --glyph-sheet=16";
      return -1;
    }
    if (!SetMode(options, FontExport::kSheet, arg, error)) return -1;
    options.sheetZone = zone->first;
    shapes = false;
  } else if (StartsWith(arg, "--font=")) {
    options.font = std::string(arg.substr(7));
    if (options.font->empty()) {
      error = "'--font=' needs the name of a font file";
      return -1;
    }
  } else if (StartsWith(arg, "--size=")) {
    const auto size = Number(arg.substr(7));
    if (!size || *size < 1 || *size > 256) {
      error = "'" + std::string(arg) + "': the size is a number of pixels, 1 to 256";
      return -1;
    }
    options.size = *size;
  } else if (StartsWith(arg, "--zones=")) {
    // A bad value leaves `zones` empty, which FontUsageText relies on to fall back to all zones
    // when it ignores the error.
    options.zones = ParseZones(arg.substr(8));
    if (!options.zones) {
      error = "'" + std::string(arg) + "': zones are A-B (or A), from 1 to 94, A no later than B";
      return -1;
    }
  } else if (StartsWith(arg, "--order=")) {
    options.order = ScanOrderNamed(arg.substr(8));
    if (!options.order) {
      error = "unknown order in '" + std::string(arg) + "' (rows, columns or pages)";
      return -1;
    }
  } else if (arg == "--invert") {
    options.invert = true;
  } else if (StartsWith(arg, "-o") || StartsWith(arg, "--output=")) {
    std::string file;
    if (arg == "-o") {
      if (i + 1 >= args.size()) {
        error = "'-o' needs the name of the file to write";
        return -1;
      }
      // The next argument is taken as the name whatever it looks like, even with a leading dash;
      // "-" stands for standard output.
      file = args[i + 1];
      taken = 2;
    } else {
      file = std::string(arg.substr(StartsWith(arg, "--output=") ? 9 : 2));
    }
    if (file.empty()) {
      error = "'" + std::string(arg) + "' needs the name of the file to write";
      return -1;
    }
    options.output = file;
  } else {
    return 0;
  }
  // Only the first shaping option is kept, without its value. It matters when no mode is chosen:
  // "--size=24" alone leads to "'--size' goes with --hzk, --glyphs or --glyph-sheet".
  if (shapes && options.shapeOption.empty()) {
    options.shapeOption = std::string(arg.substr(0, arg.find('=')));
  }
  return taken;
}

// Returns the message for the first conflict found, or nothing when the options agree. `otherMode`
// is the spelling of a mode from outside the font export, empty when there is none.
std::optional<std::string> CheckFontOptions(const FontOptions& options, std::string_view otherMode,
                                            bool gbk, const std::vector<std::string>& files) {
  const std::string mode = options.modeOption;
  if (options.mode == FontExport::kNone) {
    // Neither a mode nor a shaping option: no font export was asked for, which is no error.
    if (options.shapeOption.empty()) return std::nullopt;
    return "'" + options.shapeOption + "' goes with --hzk, --glyphs or --glyph-sheet";
  }
  if (!otherMode.empty()) {
    return "'" + mode + "' and '" + std::string(otherMode) + "' cannot be used together";
  }
  if (options.zones && options.mode != FontExport::kHzk) return "'--zones' goes with --hzk";
  // GlyphSheet is handed only the font and the zone, so an order or inversion would have no effect
  // on the picture. With both given, --order is the one named.
  if (options.mode == FontExport::kSheet && (options.order || options.invert)) {
    return std::string("'") + (options.order ? "--order" : "--invert") +
           "' goes with --hzk and --glyphs";
  }
  // RunFontExport uses the files and `gbk` only for --glyphs; in the other modes they would be
  // ignored without a word.
  if (options.mode != FontExport::kGlyphs) {
    if (gbk) return "'--gbk' goes with --glyphs, which reads a text";
    if (!files.empty()) return "'" + mode + "' reads no input, but '" + files[0] + "' was given";
  }
  return std::nullopt;
}

std::string FontUsageText(const std::vector<std::string>& args) {
  FontOptions options;
  // Starts at 1 because args[0] is not an option. Arguments that are unknown or wrong are passed
  // over, so the help still appears for a faulty command line.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string ignored;
    const int taken = TakeFontOption(args, i, options, ignored);
    // Skips the file name after "-o", so that it is not itself read as an option.
    if (taken > 1) i += static_cast<std::size_t>(taken - 1);
  }
  const ZoneRange zones = options.zones.value_or(ZoneRange{});
  const ScanOrder order = options.order.value_or(ScanOrder::kRows);
  const bool chosen = options.mode != FontExport::kNone || !options.shapeOption.empty();
  // The font is opened only when some export option was given; plain help does not touch it and
  // passes 0, for a size that is not known.
  const int cellSize = chosen ? FontCellSize(options) : 0;
  std::string text = kFontUsage;
  text += "  Where each glyph is in the file of --hzk";
  text += chosen ? ", with the options given:\n"
                 : " (the defaults; --help after the\n  options "
                   "of an export says it for them):\n";
  std::string rule = OffsetRule(zones, order, cellSize);
  // Indents each line of the rule by two spaces. For "a\nb" the first pass takes "a" and moves to
  // 2; the second finds no line break, takes the rest and ends the loop. A rule that ends in a
  // line break gets no extra empty line.
  for (std::size_t start = 0; start < rule.size();) {
    const std::size_t end = rule.find('\n', start);
    text += "  " + rule.substr(start, end - start) + "\n";
    start = end == std::string::npos ? rule.size() : end + 1;
  }
  text += kFontExitStatus;
  return text;
}

}  // namespace quwei::cli
