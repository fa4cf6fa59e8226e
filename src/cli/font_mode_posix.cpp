// The font export's run on POSIX systems: FreeType reads the font, libpng writes the sheet, and
// the file goes into place whole (os::ReplaceFile) or not at all.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/bitmap_font.h"
#include "cli/font_mode.h"
#include "cli/glyph_sheet.h"
#include "cli/io.h"
#include "cli/png.h"
#include "os/codepage.h"
#include "os/write.h"

namespace quwei::cli {
namespace {

// Read buffer size, 256 << 10 = 262144 bytes; ReadInput keeps the buffer on the heap rather than
// on the stack.
constexpr std::size_t kReadSize = 256 << 10;
constexpr std::size_t kNamedAtMost = 20;  // characters named in one message

// A failure to write the message is dropped: the exit status still tells the caller what happened.
void Complain(const std::string& message) {
  std::string ignored;
  const std::string line = "quwei-cli: " + message + "\n";
  WriteAll(kStandardError, line.data(), line.size(), ignored);
}

std::string FontPath(const FontOptions& options) {
  return options.font.value_or(kDefaultFontPath);
}

// Null comes with `error` set, and callers print or drop it. The default path is probed first only
// when no --font was given, so that a missing package gets advice on installing it; a font the
// user named goes straight to BitmapFont::Open, which supplies its own message.
std::unique_ptr<BitmapFont> OpenFont(const FontOptions& options, std::string& error) {
  if (!options.font && access(kDefaultFontPath, F_OK) != 0) {
    error = std::string("no font named (--font=FONT), and the default, the ISAS Song 16 (") +
            kDefaultFontPath + "), is not installed: install Debian's " + kDefaultFontPackage +
            " (apt install " + kDefaultFontPackage + "), or name a bitmap font with --font";
    return nullptr;
  }
  return BitmapFont::Open(FontPath(options), options.size, error);
}

// The whole input, as UTF-8; false with a message when a file cannot be read.
bool ReadInput(const std::vector<std::string>& files, bool gbk, std::string& text) {
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  // No file arguments means standard input, the same as a single "-".
  const std::vector<std::string> names = files.empty() ? std::vector<std::string>{"-"} : files;
  for (const std::string& file : names) {
    const bool isStdin = file == "-";
    std::string error;
    const int fd = isStdin ? kStandardInput : OpenForReading(file, error);
    if (fd < 0) {
      Complain(file + ": " + error);
      return false;
    }
    std::string bytes;
    long n;
    // A positive count is data, 0 ends the input and a negative count is a failure, so `n` has to
    // outlive the loop for the test below.
    while ((n = ReadSome(fd, buffer.get(), kReadSize, error)) > 0) {
      bytes.append(buffer.get(), static_cast<std::size_t>(n));
    }
    // Closing comes before the error test so that the failing path does not leak the descriptor.
    // Standard input was not opened here and stays open.
    if (!isStdin) Close(fd);
    if (n < 0) {
      Complain((isStdin ? std::string("standard input") : file) + ": " + error);
      return false;
    }
    // Each file on its own line, so that two files never join into one character.
    text += (gbk ? os::Utf8FromGbk(bytes) : bytes) + "\n";
  }
  return true;
}

// Joins the names with commas and stops after kNamedAtMost: 23 names give the first 20 and then ",
// and 3 others".
std::string Named(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamedAtMost; ++i) {
    list += (i > 0 ? ", " : "") + names[i];
  }
  if (names.size() > kNamedAtMost) {
    list += ", and " + std::to_string(names.size() - kNamedAtMost) + " others";
  }
  return list;
}

// Each place reads as its character and code, such as "啊 1601".
std::string NamedPlaces(const std::vector<ZonePosition>& codes) {
  std::vector<std::string> names;
  for (const ZonePosition code : codes) {
    names.push_back(CharacterName(UnicodeOf(code)) + " " + QuweiText(code));
  }
  return Named(names);
}

// The subset's C source for the input text; the status so far in `status`.
std::optional<std::string> Subset(BitmapFont& font, const FontOptions& options,
                                  const std::vector<std::string>& files, bool gbk, int& status) {
  std::string text;
  if (!ReadInput(files, gbk, text)) {
    status = 2;
    return std::nullopt;
  }
  const TextCharacters characters = CharactersOf(text);
  // Invalid input ends the run before any glyph is drawn, so a half-read text never becomes a
  // subset.
  if (characters.invalidAt) {
    Complain("the input is not valid UTF-8 (the invalid sequence starts at byte " +
             std::to_string(*characters.invalidAt) + " of the input): nothing written");
    status = 2;
    return std::nullopt;
  }
  if (!characters.outside.empty()) {
    std::vector<std::string> names;
    for (const char32_t c : characters.outside) names.push_back(CharacterName(c));
    Complain(std::to_string(names.size()) +
             (names.size() == 1 ? " character is" : " characters are") +
             " not in GB 2312 and not in the subset: " + Named(names));
    status = 1;
  }
  // SubsetSource requires a list that is not empty. An empty input also ends here: ReadInput adds
  // only a line break, which counts as neither held nor outside.
  if (characters.held.empty()) {
    Complain("the input has no character of GB 2312: nothing written");
    // No source is returned, yet the status is 1 and not 2, as the usage text promises for a text
    // without GB 2312 characters.
    status = std::max(status, 1);
    return std::nullopt;
  }
  std::vector<ZonePosition> missing;
  std::string source = SubsetSource(font, characters.held, options.order.value_or(ScanOrder::kRows),
                                    options.invert, font.Notice(), missing);
  if (!missing.empty()) {
    Complain(font.Notice().file + " has no glyph for " + NamedPlaces(missing) +
             ": the subset holds blank glyphs for them");
    status = 1;
  }
  return source;
}

// An absent --output and "-" both mean standard output. Only a named file is replaced whole; a
// failed write to standard output may already have sent some bytes.
bool Write(const FontOptions& options, const std::string& bytes, bool binary) {
  if (options.output && *options.output != "-") {
    if (os::ReplaceFile(Utf8PathView(*options.output), bytes, 0644)) return true;
    Complain("cannot write " + *options.output + ": " + std::strerror(errno) +
             " (nothing written)");
    return false;
  }
  // The C source is text and may go to a terminal; the HZK file and the PNG may not.
  if (binary && isatty(kStandardOutput)) {
    Complain("the output is binary and standard output is a terminal: name a file with -o FILE");
    return false;
  }
  std::string error;
  if (WriteAll(kStandardOutput, bytes.data(), bytes.size(), error)) return true;
  Complain("cannot write the output: " + error);
  return false;
}

}  // namespace

// The whole export is built in `bytes` before Write is called, so an error while reading or
// drawing leaves an existing output file as it was. The font is opened first, before any input is
// read.
int RunFontExport(const FontOptions& options, const std::vector<std::string>& files, bool gbk) {
  std::string error;
  const std::unique_ptr<BitmapFont> font = OpenFont(options, error);
  if (!font) {
    Complain(error);
    return 2;
  }
  int status = 0;
  std::string bytes;
  bool binary = true;
  switch (options.mode) {
    case FontExport::kHzk:
      bytes = HzkExport(*font, options.zones.value_or(ZoneRange{}),
                        options.order.value_or(ScanOrder::kRows), options.invert);
      break;
    case FontExport::kGlyphs: {
      std::optional<std::string> source = Subset(*font, options, files, gbk, status);
      // Subset has already printed its message and set the status: 2 for unreadable or invalid
      // input, 1 for a text with nothing to export.
      if (!source) return status;
      bytes = std::move(*source);
      binary = false;
      break;
    }
    case FontExport::kSheet:
      if (!EncodePng(GlyphSheet(*font, options.sheetZone), bytes, error)) {
        Complain("cannot make the PNG picture: " + error);
        return 2;
      }
      break;
    case FontExport::kNone:
      return 2;
  }
  // Asked only after the switch, since the export above is what fetches the glyphs.
  if (!font->Clipped().empty()) {
    const std::string size = std::to_string(font->CellSize());
    const bool one = font->Clipped().size() == 1;
    Complain(std::to_string(font->Clipped().size()) + (one ? " glyph of " : " glyphs of ") +
             font->Notice().file + (one ? " has ink outside its " : " have ink outside their ") +
             size + " x " + size + " cell, which was cut off: " + NamedPlaces(font->Clipped()));
    status = std::max(status, 1);
  }
  // A failed write overrides a status of 1, because then there is no complete output at all.
  if (!Write(options, bytes, binary)) return 2;
  return status;
}

// Opens the font just to ask its size. The error is dropped, as OffsetRule accepts 0 for a font
// that is not known.
int FontCellSize(const FontOptions& options) {
  std::string ignored;
  const std::unique_ptr<BitmapFont> font = OpenFont(options, ignored);
  return font ? font->CellSize() : 0;
}

}  // namespace quwei::cli
