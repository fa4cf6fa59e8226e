// Where a read-only edit box breaks its lines. The box lays out each visual line on its own (a
// forced break ends each one), so that Qt shapes only the lines on the screen: a long result in
// one paragraph would otherwise be shaped whole, seconds for a few megabytes. The rule is the
// Windows edit box's: break after a run of spaces; a word too long for a line of its own is
// broken where the line is full. Trailing spaces hang past the edge, as in Qt's own layout.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>
#include <vector>

namespace quwei::ui::qt {

class LineWrapper {
 public:
  // `width`: the width that Qt's layout gives each line of the box, in pixels.
  LineWrapper(const QFont& font, qreal width);

  // The offsets in `paragraph` at which its visual lines start; the first is 0.
  std::vector<qsizetype> Wrap(QStringView paragraph);

  // Whether the text breaks after `c` (a space that is not a no-break space).
  static bool IsBreakingSpace(QChar c);

 private:
  qreal Advance(QStringView text, qsizetype at);
  qreal Overhang(QStringView text, qsizetype last);  // how far the glyph reaches past its advance
  qreal TabWidth(qreal x) const;

  QFontMetricsF metrics_;
  qreal limit_;
  std::vector<float> advances_;  // by UTF-16 unit; negative: not measured yet
  std::vector<float> overhangs_;
};

}  // namespace quwei::ui::qt
