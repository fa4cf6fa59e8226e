// --glyph-sheet: one zone of the export drawn as a picture to check by eye, portable; png.h turns
// it into a PNG file.
#pragma once

#include <string>
#include <vector>

#include "cli/font_export.h"

namespace quwei::cli {

// 8-bit RGB pixels, row by row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// The 94 glyphs of `zone` in a grid of ten columns, as a 区位码 chart: position w in row w / 10,
// column w % 10, each glyph (enlarged to about 48 pixels) in its cell's grey square and under its
// four-digit code; the zone's number stands in the place of position 0. A place that GB 2312
// holds but the font has no glyph for is pink; a place that GB 2312 leaves empty has no square.
RgbImage GlyphSheet(GlyphSource& source, int zone);

}  // namespace quwei::cli
