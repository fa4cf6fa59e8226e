// The FreeType edge of the font export: opening the font, picking its strike and its charmap,
// and copying each glyph's bitmap into its cell.
#include "cli/bitmap_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "encoding/codepage.h"

namespace quwei::cli {
namespace {

// How the font's character codes name a GB 2312 place.
enum class Indexing { kUnicode, kGuobiao, kNeima };

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Setting bit 0x20 folds ASCII capitals onto small letters ('G' 0x47 becomes 0x67) and leaves
// digits as they are. The end of `text` is tested first, so a text shorter than the prefix fails
// without reading past its terminator.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text == '\0' || (*text | 0x20) != (*prefix | 0x20)) return false;
  }
  return true;
}

// X11 font properties are ISO 8859-1 by convention; a property that is valid UTF-8 is kept so.
std::string PropertyText(const char* bytes) {
  const std::string_view text(bytes);
  if (encoding::ValidUtf8Prefix(text) == text.size()) return std::string(text);
  std::u16string latin1;
  // Each ISO 8859-1 byte has the number of its Unicode character. The unsigned loop variable keeps
  // 0xE9 at U+00E9; a signed char would be sign-extended to U+FFE9.
  for (unsigned char c : text) latin1 += static_cast<char16_t>(c);
  return encoding::Utf8FromUtf16(latin1);
}

// An empty result stands for a missing property as well as for one that is not a string, so
// callers test only for empty.
std::string AtomProperty(FT_Face face, const char* name) {
  BDF_PropertyRec property;
  if (FT_Get_BDF_Property(face, name, &property) != 0) return {};
  if (property.type != BDF_PROPERTY_TYPE_ATOM || property.u.atom == nullptr) return {};
  return PropertyText(property.u.atom);
}

}  // namespace

// Owns the FreeType objects and what Open settles once for all glyphs: charmap, cell size and
// baseline.
struct BitmapFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Indexing indexing = Indexing::kUnicode;
  int size = 0;
  int baseline = 0;  // rows from the cell's top
  FontNotice notice;
  std::vector<lookup::ZonePosition> clipped;
  FT_Bitmap gray;  // a glyph of more than one bit a pixel, converted to one byte a pixel

  // Also runs for a half-opened font when Open returns early, hence the null tests. The library
  // goes last, because releasing the bitmap and the face still needs it.
  ~Face() {
    if (library) FT_Bitmap_Done(library, &gray);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

BitmapFont::BitmapFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
// Defined here, where Face is complete, as the unique_ptr needs in order to delete it.
BitmapFont::~BitmapFont() = default;

std::unique_ptr<BitmapFont> BitmapFont::Open(const std::string& path, int pixelSize,
                                             std::string& error) {
  // FreeType says only that it could not open the file; the system says why.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    error = "cannot open the font " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // From here on, every early return destroys `f`, which releases whatever was opened so far.
  auto f = std::make_unique<Face>();
  FT_Bitmap_Init(&f->gray);
  if (FT_Init_FreeType(&f->library) != 0) {
    f->library = nullptr;
    error = "FreeType cannot start";
    return nullptr;
  }
  const FT_Error opened = FT_New_Face(f->library, path.c_str(), 0, &f->face);
  if (opened != 0) {
    f->face = nullptr;
    error =
        opened == FT_Err_Unknown_File_Format
            ? path +
                  " is not a font (the export takes bitmap fonts: PCF, gzip-compressed "
                  "or not, and BDF)"
            : path + " cannot be read as a font (FreeType error " + std::to_string(opened) + ")";
    return nullptr;
  }
  FT_Face face = f->face;
  if (face->num_fixed_sizes == 0) {
    error = path + (FT_IS_SCALABLE(face) ? " is an outline font" : " has no bitmap glyphs") +
            ": this export takes bitmap fonts (PCF or BDF, such as gb16st.pcf.gz of Debian's "
            "xfonts-base)";
    return nullptr;
  }

  // The strike: the one asked for, or the font's only one.
  std::string sizes;
  int strike = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    // Sizes are in 1/64 pixel, and adding 32 rounds to the nearest pixel: 1024 gives 16, and so
    // does 1000 (15.6).
    const int ppem = static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6);
    sizes += (i > 0 ? ", " : "") + std::to_string(ppem);
    // If two strikes round to the same size, the later one is taken. Size 0 with several strikes
    // leaves `strike` at -1, and the error then lists the sizes to choose from.
    if (ppem == pixelSize || (pixelSize == 0 && face->num_fixed_sizes == 1)) strike = i;
  }
  if (strike < 0) {
    error = pixelSize == 0
                ? path + " has bitmap glyphs of " + sizes + " pixels: choose one size with --size"
                : path + " has no bitmap glyphs of " + std::to_string(pixelSize) +
                      " pixels (it has " + sizes + ")";
    return nullptr;
  }
  if (FT_Select_Size(face, strike) != 0) {
    error = path + ": FreeType cannot select its " + sizes + "-pixel glyphs";
    return nullptr;
  }
  // Read from the strike, not from `pixelSize`, which may be 0.
  f->size = static_cast<int>((face->available_sizes[strike].y_ppem + 32) >> 6);

  // The charmap: Unicode where the font has one, else GB 2312 by its Microsoft charmap, or by an
  // X11 font's charset (GB2312.1980-0 codes are the 国标码, 0x2121 up; -1 the 机内码, 0xA1A1).
  const char* encoding = nullptr;
  const char* registry = nullptr;
  const bool isX11 = FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry && encoding;
  bool found = false;
  for (int i = 0; i < face->num_charmaps && !found; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) {
      FT_Set_Charmap(face, face->charmaps[i]);
      f->indexing = Indexing::kUnicode;
      found = true;
    }
  }
  // A second pass, so that a Unicode charmap wins wherever it stands in the font's list.
  for (int i = 0; i < face->num_charmaps && !found; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_PRC) {
      FT_Set_Charmap(face, face->charmaps[i]);
      f->indexing = Indexing::kNeima;
      found = true;
    }
  }
  // Reached when no charmap declares a usable encoding: the charset name then says how the codes
  // of the first charmap are to be read.
  if (!found && isX11 && StartsWithNoCase(registry, "gb2312") && face->num_charmaps > 0 &&
      (std::strcmp(encoding, "0") == 0 || std::strcmp(encoding, "1") == 0)) {
    FT_Set_Charmap(face, face->charmaps[0]);
    f->indexing = encoding[0] == '0' ? Indexing::kGuobiao : Indexing::kNeima;
    found = true;
  }
  if (!found) {
    error = path + " is indexed neither by Unicode nor by GB 2312" +
            (isX11 ? " (its charset is " + std::string(registry) + "-" + encoding + ")" : "") +
            ", so its glyphs cannot be found by 区位码";
    return nullptr;
  }

  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  // The descender is negative below the baseline, so it is negated before the shift: -128 gives 2
  // rows.
  const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
  const int spare = f->size - (ascent + descent);
  // Halves are rounded down for either sign. In a cell of 16, ascent 12 and descent 2 leave 2
  // spare rows, so the baseline is 13. Ascent 15 and descent 4 give -3, halved to -2, so the
  // baseline is again 13: two rows of the ascent fall above the cell and one of the descent below
  // it.
  f->baseline = ascent + (spare >= 0 ? spare / 2 : -((-spare + 1) / 2));

  f->notice.file = BaseName(path);
  f->notice.name = AtomProperty(face, "FONT");
  // Without a FONT property the name is put together from family and style, with a space only when
  // there is a style.
  if (f->notice.name.empty() && face->family_name) {
    f->notice.name = face->family_name + std::string(face->style_name ? " " : "") +
                     (face->style_name ? face->style_name : "");
  }
  const std::string copyright = AtomProperty(face, "COPYRIGHT");
  const std::string notice = AtomProperty(face, "NOTICE");
  f->notice.copyright = copyright;
  if (!notice.empty() && notice != copyright) {
    f->notice.copyright += (copyright.empty() ? "" : "\n") + notice;
  }
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<BitmapFont>(new BitmapFont(std::move(f)));
}

int BitmapFont::CellSize() const {
  return face_->size;
}

const FontNotice& BitmapFont::Notice() const {
  return face_->notice;
}

// Grows as Glyph is called, so the list is complete only after the last glyph has been fetched.
const std::vector<lookup::ZonePosition>& BitmapFont::Clipped() const {
  return face_->clipped;
}

// Turns the place into a character code by the font's indexing, loads that glyph and copies its
// ink into the cell. Each false return comes before `glyph` is cleared, so a failed call leaves
// the caller's image as it was. A glyph without ink still returns true.
bool BitmapFont::Glyph(lookup::ZonePosition code, GlyphImage& glyph) {
  Face& f = *face_;
  FT_ULong charCode = 0;
  switch (f.indexing) {
    case Indexing::kUnicode:
      charCode = UnicodeOf(code);
      break;
    case Indexing::kGuobiao:
      charCode = lookup::GuobiaoCode(code);
      break;
    case Indexing::kNeima:
      charCode = lookup::NeimaCode(code);
      break;
  }
  if (charCode == 0) return false;
  const FT_UInt index = FT_Get_Char_Index(f.face, charCode);
  // Index 0 is FreeType's missing glyph; going on would draw the font's substitute shape as if it
  // were the character.
  if (index == 0) return false;
  if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT) != 0) return false;
  const FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) return false;  // an outline: no bitmap here

  const FT_Bitmap* bitmap = &slot->bitmap;
  const bool mono = bitmap->pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono) {
    // `gray` is reused from glyph to glyph. An alignment of 1 leaves its rows unpadded.
    if (FT_Bitmap_Convert(f.library, bitmap, &f.gray, 1) != 0) return false;
    bitmap = &f.gray;
  }
  // Ink is the upper half of the gray levels: with 4 levels the threshold is 2, so 2 and 3 are
  // ink. The minimum of 1 keeps a pixel of value 0 from ever counting as ink.
  const int threshold = std::max(1, static_cast<int>(bitmap->num_grays) / 2);
  glyph.Clear(f.size);
  bool clipped = false;
  // bitmap_top counts rows upward from the baseline: with the baseline at 14, a bitmap_top of 12
  // starts the glyph in row 2.
  const int top = f.baseline - slot->bitmap_top;
  for (int row = 0; row < static_cast<int>(bitmap->rows); ++row) {
    const unsigned char* line = bitmap->buffer + static_cast<long>(row) * bitmap->pitch;
    for (int col = 0; col < static_cast<int>(bitmap->width); ++col) {
      // One-bit rows are packed with the leftmost pixel in the highest bit: column 10 is byte 1,
      // shifted right by 5.
      const bool ink = mono ? (line[col / 8] >> (7 - col % 8) & 1) != 0 : line[col] >= threshold;
      if (!ink) continue;
      const int x = slot->bitmap_left + col;
      const int y = top + row;
      // Both axes are tested before the index is formed: an x of -1 would otherwise mark the last
      // column of the row above.
      if (x < 0 || y < 0 || x >= f.size || y >= f.size) {
        clipped = true;
        continue;
      }
      glyph.ink[static_cast<std::size_t>(y * f.size + x)] = 1;
    }
  }
  // A place fetched again is not listed twice.
  if (clipped && std::find(f.clipped.begin(), f.clipped.end(), code) == f.clipped.end()) {
    f.clipped.push_back(code);
  }
  return true;
}

}  // namespace quwei::cli
