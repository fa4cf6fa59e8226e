// The dot-matrix font export's portable part: glyph cells, the scan orders that device drivers
// ask for, the whole font in 区位码 order (the HZK layout), a subset for a text as C source, and
// the rule that says where a glyph is. It reads no font: a GlyphSource hands it the glyphs
// (bitmap_font.h reads them with FreeType). Over lookup/ and os/ only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/gb2312.h"

namespace quwei::cli {

// One glyph in its square cell of `size` x `size` pixels, as the font places it: `ink` row by row
// from the top, each row from the left, 1 for ink.
struct GlyphImage {
  int size = 0;
  std::vector<unsigned char> ink;
  void Clear(int cellSize) {
    size = cellSize;
    ink.assign(static_cast<std::size_t>(size * size), 0);
  }
  bool At(int x, int y) const { return ink[static_cast<std::size_t>(y * size + x)] != 0; }
};

// Where the glyphs come from: a font whose glyphs are looked up by their GB 2312 place.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual int CellSize() const = 0;
  // The glyph at `code` placed in its cell, or false when the font has none there.
  virtual bool Glyph(lookup::ZonePosition code, GlyphImage& glyph) = 0;
};

// How a glyph's pixels become bytes, 1 for ink (0 with `invert`):
// - rows: each row top to bottom, its pixels left to right, most significant bit first, every
//   row padded to whole bytes (the HZK layout);
// - columns: each column left to right, its pixels top to bottom, most significant bit first,
//   every column padded to whole bytes;
// - pages: bands of 8 rows top to bottom; in each, one byte for every column left to right, the
//   band's top pixel in the least significant bit (SSD1306-style displays); the last band padded.
// Padding bits are always 0.
enum class ScanOrder { kRows, kColumns, kPages };
std::optional<ScanOrder> ScanOrderNamed(std::string_view name);
const char* ScanOrderName(ScanOrder order);

std::size_t GlyphBytes(int cellSize, ScanOrder order);
// Writes GlyphBytes(glyph.size, order) bytes at `out`.
void PackGlyph(const GlyphImage& glyph, ScanOrder order, bool invert, unsigned char* out);

// Zones A to B of the 94, both included.
struct ZoneRange {
  int first = 1;
  int last = lookup::kZonesPerSet;
  int Count() const { return last - first + 1; }
};
// "A-B" or a single zone "A", each from 1 to 94, A no later than B.
std::optional<ZoneRange> ParseZones(std::string_view text);

// The whole font in 区位码 order: for every zone of `zones`, its 94 positions, GlyphBytes each.
// A place that GB 2312 leaves empty, or that the font has no glyph for, is all zeros (also with
// `invert`: no glyph is there to invert).
std::string HzkExport(GlyphSource& source, ZoneRange zones, ScanOrder order, bool invert);
std::size_t GlyphOffset(lookup::ZonePosition code, ZoneRange zones, std::size_t glyphBytes);

// Where the glyph of zone q, position w is in HzkExport's file, said for a person: the formula
// with the numbers of the choice made, and the file's size. `cellSize` 0: the font is not known.
std::string OffsetRule(ZoneRange zones, ScanOrder order, int cellSize);

// GB 2312 and Unicode, as code page 936 maps them (0104 is U+00B7, 0110 U+2014).
std::optional<lookup::ZonePosition> Gb2312Of(char32_t codePoint);
char32_t UnicodeOf(lookup::ZonePosition code);  // 0 where GB 2312 holds no character

// The characters of a UTF-8 text, for a subset: its characters of GB 2312 once each in 区位码
// order, and the others once each in the order they first come (line breaks and a byte-order
// mark are neither). Stops at the first invalid sequence, whose offset goes to `invalidAt`.
struct TextCharacters {
  std::vector<lookup::ZonePosition> held;
  std::vector<char32_t> outside;
  std::optional<std::size_t> invalidAt;
};
TextCharacters CharactersOf(std::string_view utf8);

// What the head of the C source says about the font.
struct FontNotice {
  std::string file;       // the font file's name
  std::string name;       // its XLFD or family name
  std::string copyright;  // its COPYRIGHT and NOTICE properties, UTF-8; may be empty
};

// The subset of `codes` (sorted, without repeats, not empty) as a C source file: a const unsigned
// char array of the glyphs in that order, each with a comment giving its character and code; a
// table of their 区位码 (zone × 100 + position), ascending, each with its glyph's index; and a
// binary search over that table. `missing` gets the codes the font has no glyph for (their
// glyphs are blank).
std::string SubsetSource(GlyphSource& source, const std::vector<lookup::ZonePosition>& codes,
                         ScanOrder order, bool invert, const FontNotice& notice,
                         std::vector<lookup::ZonePosition>& missing);

// "啊" for a code point, "U+0009" for one that would not read as itself in a message.
std::string CharacterName(char32_t codePoint);
// "1601" for zone 16, position 1.
std::string QuweiText(lookup::ZonePosition code);

}  // namespace quwei::cli
