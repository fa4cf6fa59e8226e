// The glyph sheet's drawing: a grid of cells, digits from a 3 x 5 pixel figure set of its own.
#include "cli/glyph_sheet.h"

#include <algorithm>
#include <array>
#include <string>

namespace quwei::cli {
namespace {

// The ten digits, five rows of three pixels each (bit 2 is the left one).
constexpr std::array<std::array<unsigned char, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

struct Colour {
  unsigned char r, g, b;
};
constexpr Colour kPaper{255, 255, 255};
constexpr Colour kCellGround{236, 236, 236};
constexpr Colour kCellEdge{200, 200, 200};
constexpr Colour kNoGlyph{255, 214, 214};
constexpr Colour kInk{0, 0, 0};
constexpr Colour kLabel{70, 70, 70};
constexpr Colour kEmptyLabel{185, 185, 185};
constexpr Colour kZone{30, 60, 160};

constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr int kLabelScale = 2;
constexpr int kDigitAdvance = 4 * kLabelScale;  // 3 pixels and a gap
constexpr int kLabelHeight = 5 * kLabelScale;
constexpr int kMargin = 6;

class Canvas {
 public:
  // The resize leaves every byte zero, which is black, so the whole area is filled with paper
  // before anything else is drawn.
  Canvas(int width, int height) {
    image_.width = width;
    image_.height = height;
    image_.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    Fill(0, 0, width, height, kPaper);
  }
  // Clips the rectangle to the image on all four sides, so one that overhangs loses its outer part
  // and one with no width or height draws nothing.
  void Fill(int x, int y, int w, int h, Colour c) {
    for (int row = std::max(y, 0); row < std::min(y + h, image_.height); ++row) {
      for (int col = std::max(x, 0); col < std::min(x + w, image_.width); ++col) {
        unsigned char* p =
            &image_.rgb[(static_cast<std::size_t>(row) * static_cast<std::size_t>(image_.width) +
                         static_cast<std::size_t>(col)) *
                        3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    }
  }
  void Frame(int x, int y, int w, int h, Colour c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
  // Draws from left to right, `x` and `y` being the top left corner of the first figure. Each
  // character must be '0' to '9', as it indexes the figure table unchecked.
  void Digits(int x, int y, const std::string& digits, int scale, Colour c) {
    for (char d : digits) {
      const auto& figure = kDigits[static_cast<std::size_t>(d - '0')];
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          // Bit 2 is column 0: a row of 6 (binary 110) inks columns 0 and 1 and leaves column 2
          // clear.
          if (figure[static_cast<std::size_t>(row)] >> (2 - col) & 1) {
            Fill(x + col * scale, y + row * scale, scale, scale, c);
          }
        }
      }
      x += 4 * scale;
    }
  }
  // Moves the pixels out, so nothing may be drawn on the canvas afterwards.
  RgbImage Take() { return std::move(image_); }

 private:
  RgbImage image_;
};

}  // namespace

RgbImage GlyphSheet(GlyphSource& source, int zone) {
  const int size = source.CellSize();
  // Whole-number enlargement keeps the pixels square: size 16 gives 3, 24 gives 2, and a size over
  // 48 divides to 0 and is raised to 1. The size must not be 0.
  const int scale = std::max(1, 48 / size);
  const int box = size * scale + 2;  // the glyph's cell and a one-pixel edge round it
  // A cell is as wide as the glyph box or its four-digit label, whichever is wider. For size 16
  // the box is 50, so a cell is 62 by 76 and the sheet 620 by 760.
  const int cellWidth = std::max(box, 4 * kDigitAdvance) + 2 * kMargin;
  const int cellHeight = kLabelHeight + 4 + box + 2 * kMargin;
  Canvas canvas(kColumns * cellWidth, kRows * cellHeight);

  // Position 1 only completes a code to format; the first two digits are the zone.
  const std::string zoneDigits = QuweiText({zone, 1}).substr(0, 2);
  GlyphImage glyph;
  for (int place = 0; place < kColumns * kRows; ++place) {
    const int left = (place % kColumns) * cellWidth + kMargin;
    const int top = (place / kColumns) * cellHeight + kMargin;
    if (place == 0) {
      const int zoneScale = std::max(2, box / 10);
      canvas.Digits(left, top + kLabelHeight + 4, zoneDigits, zoneScale, kZone);
      continue;
    }
    // The grid has 100 places but positions end at 94, so the last five stay blank paper.
    if (place > lookup::kZonesPerSet) break;
    const lookup::ZonePosition code{zone, place};
    const bool held = lookup::HoldsCharacter(code);
    canvas.Digits(left, top, QuweiText(code), kLabelScale, held ? kLabel : kEmptyLabel);
    if (!held) continue;
    const int boxTop = top + kLabelHeight + 4;
    const bool found = source.Glyph(code, glyph);
    // Ground, edge and ink go down in this order because each fill overwrites what lies beneath
    // it.
    canvas.Fill(left, boxTop, box, box, found ? kCellGround : kNoGlyph);
    canvas.Frame(left, boxTop, box, box, kCellEdge);
    // `glyph` is reused from place to place, so its pixels are read only when this call found one.
    if (!found) continue;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (glyph.At(x, y)) {
          // The added 1 steps inside the edge, so the ink never covers the frame.
          canvas.Fill(left + 1 + x * scale, boxTop + 1 + y * scale, scale, scale, kInk);
        }
      }
    }
  }
  return canvas.Take();
}

}  // namespace quwei::cli
