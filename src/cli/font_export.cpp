// The font export's layouts: scan orders, the HZK file, the C source of a subset.
#include "cli/font_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "encoding/codepage.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"

namespace quwei::cli {
namespace {

// The grid is square, so kZonesPerSet counts both the zones and the positions within one: 94 x 94
// = 8836.
constexpr int kPlaces = lookup::kZonesPerSet * lookup::kZonesPerSet;

// Turns the 1-based pair into a 0-based index: 1601 gives 15 x 94 + 0 = 1410. Nothing is checked
// here, so both numbers must already lie in 1 to 94.
int PlaceIndex(lookup::ZonePosition code) {
  return (code.zone - 1) * lookup::kZonesPerSet + (code.position - 1);
}

// Unicode of every place of the 94 x 94 grid (0 where GB 2312 holds nothing), and the places
// sorted by code point for the way back. Made once from the code page 936 conversion: the GB 2312
// character at zone q, position w is the pair 0xA0 + q, 0xA0 + w there.
struct UnicodeTables {
  std::array<char32_t, kPlaces> unicode{};
  // Holds the same characters as `unicode`, in ascending code point order, which the binary search
  // in Gb2312Of needs.
  std::vector<std::pair<char32_t, lookup::ZonePosition>> byCodePoint;
};

const UnicodeTables& Tables() {
  // A local static is initialised once, at the first call, even when several threads arrive
  // together; later calls only read it.
  static const UnicodeTables tables = [] {
    UnicodeTables t;
    for (int zone = 1; zone <= lookup::kZonesPerSet; ++zone) {
      for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
        const lookup::ZonePosition code{zone, position};
        if (!lookup::HoldsCharacter(code)) continue;
        const char pair[2] = {static_cast<char>(0xA0 + zone), static_cast<char>(0xA0 + position)};
        const std::u16string utf16 = encoding::Utf16FromGbk({pair, 2});
        // A conversion to '?' or to anything but one UTF-16 unit counts as no character. Skipping
        // both assignments keeps the two directions in agreement: the place stays 0 and no code
        // point leads to it.
        if (utf16.size() != 1 || utf16[0] == u'?') continue;
        t.unicode[static_cast<std::size_t>(PlaceIndex(code))] = utf16[0];
        t.byCodePoint.emplace_back(utf16[0], code);
      }
    }
    // The loops run in zone order, which is not code point order, so the pairs need sorting before
    // any lookup.
    std::sort(t.byCodePoint.begin(), t.byCodePoint.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return t;
  }();
  return tables;
}

bool Before(lookup::ZonePosition a, lookup::ZonePosition b) {
  return PlaceIndex(a) < PlaceIndex(b);
}

std::string Utf8(char32_t c) {
  char bytes[4];
  return std::string(bytes, encoding::WriteUtf8Sequence(c, bytes));
}

// `digits` is a minimum width: 0x41 with 4 gives 0041, while 0x1F600 with 4 keeps its five digits.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string WithThousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: in 282752 that is before index
    // 3, giving 282,752. The test for i > 0 prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A text for inside a C comment: no "*/" that would end it early, no control characters.
std::string CommentSafe(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = ' ';
    if (c == '/' && !out.empty() && out.back() == '*') out += ' ';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<ScanOrder> ScanOrderNamed(std::string_view name) {
  if (name == "rows") return ScanOrder::kRows;
  if (name == "columns") return ScanOrder::kColumns;
  if (name == "pages") return ScanOrder::kPages;
  return std::nullopt;
}

const char* ScanOrderName(ScanOrder order) {
  switch (order) {
    case ScanOrder::kRows:
      return "rows";
    case ScanOrder::kColumns:
      return "columns";
    case ScanOrder::kPages:
      return "pages";
  }
  // Reached only by a value that is none of the enumerators.
  return "rows";
}

// Gives n x ceil(n / 8): 32 bytes for 16 pixels, 72 for 24, and 24 for 12, where half of each
// second byte is padding.
std::size_t GlyphBytes(int cellSize, ScanOrder) {
  // Every order pads one side of the square to whole bytes.
  return static_cast<std::size_t>(cellSize) * static_cast<std::size_t>((cellSize + 7) / 8);
}

// `out` must have room for GlyphBytes(glyph.size, order) bytes. Padding bits stay 0 even with
// invert, because only real pixels are visited.
void PackGlyph(const GlyphImage& glyph, ScanOrder order, bool invert, unsigned char* out) {
  const int n = glyph.size;
  const int bands = (n + 7) / 8;
  // Bits are only ORed in below, so whatever a reused buffer held before has to be cleared first.
  std::fill(out, out + GlyphBytes(n, order), 0);
  const unsigned char* pixel = glyph.ink.data();
  // The pixels in the cell's order, ink (or paper, with invert) setting its bit.
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x, ++pixel) {
      // Skips paper normally and ink with invert. The pixel pointer still moves on, as it advances
      // in the loop header.
      if ((*pixel != 0) == invert) continue;
      switch (order) {
        case ScanOrder::kRows:
          // With n = 16, pixel x = 10, y = 3 lands in byte 3 x 2 + 1 = 7, bit 0x80 >> 2 = 0x20.
          out[y * bands + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
          break;
        case ScanOrder::kColumns:
          // The same with x and y exchanged: x = 10, y = 3 lands in byte 10 x 2 + 0 = 20, bit
          // 0x10.
          out[x * bands + y / 8] |= static_cast<unsigned char>(0x80 >> (y % 8));
          break;
        case ScanOrder::kPages:
          // One byte covers eight rows of one column: with n = 16, x = 3, y = 10 lands in byte 1 x
          // 16 + 3 = 19, bit 1 << 2 = 0x04.
          out[(y / 8) * n + x] |= static_cast<unsigned char>(1 << (y % 8));
          break;
      }
    }
  }
}

// Accepts one zone ("16") or an ascending range ("16-55"). Gives nothing for "55-16", "0", "95",
// "16-" or "1-2-3", whose second part "2-3" is too long for a number.
std::optional<ZoneRange> ParseZones(std::string_view text) {
  auto number = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character that is no digit, so the end is compared
    // too; otherwise "1a" would pass as 1.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value < 1 || value > lookup::kZonesPerSet) return std::nullopt;
    return value;
  };
  const std::size_t dash = text.find('-');
  // Without a dash, `dash` is npos and substr takes the whole text, which then serves as both ends
  // of the range.
  const auto first = number(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : number(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return ZoneRange{*first, *last};
}

// Counts from the first exported zone: for zones 16 to 55 and 32-byte glyphs, 1702 starts at (1 x
// 94 + 1) x 32 = 3040. The code must lie within `zones`.
std::size_t GlyphOffset(lookup::ZonePosition code, ZoneRange zones, std::size_t glyphBytes) {
  return static_cast<std::size_t>((code.zone - zones.first) * lookup::kZonesPerSet + code.position -
                                  1) *
         glyphBytes;
}

std::string HzkExport(GlyphSource& source, ZoneRange zones, ScanOrder order, bool invert) {
  const std::size_t glyphBytes = GlyphBytes(source.CellSize(), order);
  // Every place gets its slot, filled or not, since GlyphOffset relies on a fixed stride. Places
  // skipped below remain zero bytes, with invert as well.
  std::string file(static_cast<std::size_t>(zones.Count() * lookup::kZonesPerSet) * glyphBytes,
                   '\0');
  GlyphImage glyph;
  for (int zone = zones.first; zone <= zones.last; ++zone) {
    for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
      const lookup::ZonePosition code{zone, position};
      if (!lookup::HoldsCharacter(code) || !source.Glyph(code, glyph)) continue;
      PackGlyph(glyph, order, invert,
                reinterpret_cast<unsigned char*>(&file[GlyphOffset(code, zones, glyphBytes)]));
    }
  }
  return file;
}

// A cellSize of 0 or less means the glyph size is not known; the rule then uses the letter N and
// leaves out the file size.
std::string OffsetRule(ZoneRange zones, ScanOrder order, int cellSize) {
  const std::string bytes = cellSize > 0 ? std::to_string(GlyphBytes(cellSize, order)) : "N";
  std::string rule = "The glyph of zone q, position w (区位码 qqww) starts at byte\n  ((q - " +
                     std::to_string(zones.first) + ") x 94 + (w - 1)) x " + bytes;
  rule += zones.first == zones.last ? "  (q = " + std::to_string(zones.first) + ")"
                                    : "  (q from " + std::to_string(zones.first) + " to " +
                                          std::to_string(zones.last) + ")";
  if (cellSize > 0) {
    // For all 94 zones at 16 x 16 this is 94 x 94 x 32 = 282,752 bytes, the length of the string
    // HzkExport builds.
    const std::size_t size = static_cast<std::size_t>(zones.Count() * lookup::kZonesPerSet) *
                             GlyphBytes(cellSize, order);
    rule += "\nof the file, which is " + std::to_string(zones.Count()) + " x 94 x " + bytes +
            " = " + WithThousands(size) + " bytes\n(" + std::to_string(cellSize) + " x " +
            std::to_string(cellSize) + " pixels a glyph, scanned in " + ScanOrderName(order) +
            ").\n";
  } else {
    rule +=
        ",\nN being the bytes of a glyph: 32 for a 16 x 16 font, 72 for 24 x 24, 288 for\n"
        "48 x 48 (name the font with --font to have it said here).\n";
  }
  return rule;
}

std::optional<lookup::ZonePosition> Gb2312Of(char32_t codePoint) {
  const auto& table = Tables().byCodePoint;
  const auto it = std::lower_bound(table.begin(), table.end(), codePoint,
                                   [](const auto& entry, char32_t c) { return entry.first < c; });
  // lower_bound stops at the first entry not below the code point, which may be a larger one or
  // the end, so an exact match has to be confirmed.
  if (it == table.end() || it->first != codePoint) return std::nullopt;
  return it->second;
}

char32_t UnicodeOf(lookup::ZonePosition code) {
  // PlaceIndex does no checking, so a code off the grid is turned away here, with the same 0 that
  // an empty place gives.
  if (code.zone < 1 || code.zone > lookup::kZonesPerSet || code.position < 1 ||
      code.position > lookup::kZonesPerSet) {
    return 0;
  }
  return Tables().unicode[static_cast<std::size_t>(PlaceIndex(code))];
}

TextCharacters CharactersOf(std::string_view utf8) {
  TextCharacters result;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    bool cutShort;
    const std::size_t length = encoding::ReadUtf8Sequence(p + i, utf8.size() - i, c, cutShort);
    // Reading ends at the first invalid sequence. Its byte offset is recorded, and the characters
    // found before it are still sorted and returned.
    if (length == 0) {
      result.invalidAt = i;
      break;
    }
    i += length;
    // Line breaks and U+FEFF belong to the text file rather than to the wanted characters, so they
    // are reported neither as held nor as outside.
    if (c == '\n' || c == '\r' || c == 0xFEFF) continue;
    if (const auto code = Gb2312Of(c)) {
      result.held.push_back(*code);
    } else if (std::find(result.outside.begin(), result.outside.end(), c) == result.outside.end()) {
      result.outside.push_back(c);
    }
  }
  // unique drops only neighbouring equals, so sorting comes first. The resulting ascending order
  // is also what SubsetSource needs of its codes.
  std::sort(result.held.begin(), result.held.end(), Before);
  result.held.erase(std::unique(result.held.begin(), result.held.end()), result.held.end());
  return result;
}

std::string CharacterName(char32_t c) {
  const std::string code = "U+" + Hex(static_cast<unsigned>(c), 4);
  // Controls, spaces, the byte-order mark and surrogates would be invisible or unencodable in a
  // message, so they are named by code alone.
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xFEFF || encoding::IsSurrogate(c)) {
    return code;
  }
  return Utf8(c) + " (" + code + ")";
}

std::string QuweiText(lookup::ZonePosition code) {
  char text[8];
  // Both halves are padded to two digits: zone 1, position 5 gives 0105.
  std::snprintf(text, sizeof text, "%02d%02d", code.zone, code.position);
  return text;
}

// `codes` must be ascending and without repeats, as the generated quwei_find_glyph searches them
// by halving. Codes the font has no glyph for are appended to `missing`, which is not cleared
// first.
std::string SubsetSource(GlyphSource& source, const std::vector<lookup::ZonePosition>& codes,
                         ScanOrder order, bool invert, const FontNotice& notice,
                         std::vector<lookup::ZonePosition>& missing) {
  const int size = source.CellSize();
  const std::size_t glyphBytes = GlyphBytes(size, order);
  const std::string count = std::to_string(codes.size());
  std::string c;
  c += "/* The glyphs of " + count + (codes.size() == 1 ? " character" : " characters") +
       " of GB 2312 in 区位码 order: " + std::to_string(size) + " x " + std::to_string(size) +
       " pixels, " + std::to_string(glyphBytes) + " bytes each.\n   Each glyph ";
  switch (order) {
    case ScanOrder::kRows:
      c += "row by row from the top, each row left to right, most significant bit\n"
           "   first, rows padded to whole bytes";
      break;
    case ScanOrder::kColumns:
      c += "column by column from the left, each column top to bottom, most\n"
           "   significant bit first, columns padded to whole bytes";
      break;
    case ScanOrder::kPages:
      c += "in bands of 8 rows from the top, one byte for each column of a band,\n"
           "   the band's top pixel in the least significant bit";
      break;
  }
  c += std::string("; 1 for ") + (invert ? "paper" : "ink") + ".\n";
  c += "   Made by quwei-cli from the font " + CommentSafe(notice.file) +
       (notice.name.empty() ? "" : ",\n   " + CommentSafe(notice.name)) + ". UTF-8.\n";
  if (!notice.copyright.empty()) {
    c += "\n   The font's notice:\n";
    std::string_view rest = notice.copyright;
    // Taken line by line so that each line of the notice gets the comment's indent; a line break
    // at the very end adds no empty line.
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      c += "   " + CommentSafe(rest.substr(0, end)) + "\n";
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  c += "*/\n\n";
  c += "#define QUWEI_GLYPH_SIZE " + std::to_string(size) + "\n";
  c += "#define QUWEI_GLYPH_BYTES " + std::to_string(glyphBytes) + "\n";
  c += "#define QUWEI_GLYPH_COUNT " + count + "\n\n";
  c += "const unsigned char quwei_glyphs[QUWEI_GLYPH_COUNT][QUWEI_GLYPH_BYTES] = {\n";
  GlyphImage glyph;
  std::vector<unsigned char> packed(glyphBytes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const lookup::ZonePosition code = codes[i];
    if (!source.Glyph(code, glyph)) {
      // A missing glyph still gets its row, so that row i remains the glyph of codes[i], as the
      // index table written further down assumes.
      missing.push_back(code);
      glyph.Clear(size);
      PackGlyph(glyph, order, false, packed.data());  // blank: no glyph, so nothing to invert
    } else {
      PackGlyph(glyph, order, invert, packed.data());
    }
    c += "    /* " + std::to_string(i) + ": " + Utf8(UnicodeOf(code)) + " " + QuweiText(code) +
         " */\n    {";
    for (std::size_t b = 0; b < glyphBytes; ++b) {
      // Breaks the line after every twelve bytes: a 32-byte glyph takes rows of 12, 12 and 8.
      if (b > 0) c += b % 12 == 0 ? ",\n     " : ", ";
      c += "0x" + Hex(packed[b], 2);
    }
    c += "},\n";
  }
  c += "};\n\n";
  c += "/* The 区位码 of every glyph (zone x 100 + position), ascending, and its index in\n"
       "   quwei_glyphs. */\n";
  c += "struct quwei_glyph_entry {\n    unsigned short code;\n    unsigned short glyph;\n};\n\n";
  c += "const struct quwei_glyph_entry quwei_glyph_index[QUWEI_GLYPH_COUNT] = {\n";
  // Goes through `codes` in the same order as the glyph loop, so the entry's number i is the row
  // written there.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    c +=
        "    {" + std::to_string(lookup::QuweiNumber(codes[i])) + ", " + std::to_string(i) + "},\n";
  }
  c += "};\n\n";
  // The emitted search narrows a half-open range to the first code not below the wanted one. With
  // 1601, 1602 and 1605 held, looking for 1603 ends at index 2, where 1605 differs, and returns a
  // null pointer.
  c += R"c(/* The glyph of the character whose 区位码 is `code` (1601 for zone 16, position 1), or
   a null pointer when the subset does not hold it. */
const unsigned char *quwei_find_glyph(unsigned code)
{
    unsigned low = 0, high = QUWEI_GLYPH_COUNT;
    while (low < high) {
        const unsigned middle = low + (high - low) / 2;
        if (quwei_glyph_index[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < QUWEI_GLYPH_COUNT && quwei_glyph_index[low].code == code)
        return quwei_glyphs[quwei_glyph_index[low].glyph];
    return 0;
}
)c";
  return c;
}

}  // namespace quwei::cli
