// A bitmap font read with FreeType (PCF, gzip-compressed or not, and BDF), its glyphs found by
// their GB 2312 place whether the font is indexed by Unicode or by GB 2312. POSIX builds only:
// FreeType is not there for the Windows build. No FreeType header here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/font_export.h"

namespace quwei::cli {

// The font of --font's default: the ISAS Song 16 of Debian's xfonts-base.
inline constexpr char kDefaultFontPath[] = "/usr/share/fonts/X11/misc/gb16st.pcf.gz";
inline constexpr char kDefaultFontPackage[] = "xfonts-base";

class BitmapFont final : public GlyphSource {
 public:
  // The font at `path` (UTF-8), at its bitmap strike of `pixelSize` pixels (0: its only one); or
  // null, with `error` saying why in a sentence that names the file.
  static std::unique_ptr<BitmapFont> Open(const std::string& path, int pixelSize,
                                          std::string& error);
  ~BitmapFont() override;

  // The strike's pixel size; each glyph is placed in a square cell of that size as the font
  // places it: the font's baseline at its ascent from the top (the font's ascent and descent
  // centred in the cell when they add up to more or less), the glyph at its own offsets.
  int CellSize() const override;
  bool Glyph(lookup::ZonePosition code, GlyphImage& glyph) override;
  const FontNotice& Notice() const;
  // The places whose glyph had ink outside the cell, which was cut off: once each.
  const std::vector<lookup::ZonePosition>& Clipped() const;

 private:
  struct Face;
  explicit BitmapFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

}  // namespace quwei::cli
