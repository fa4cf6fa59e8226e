// Where a read-only edit box breaks its lines. The box lays out each visual line on its own (a
// forced break ends each one), so that Qt shapes only the lines on the screen: a long result in
// one paragraph would otherwise be shaped whole, seconds for a few megabytes. The lines break
// where Qt's layout of the one paragraph breaks them: at the opportunities of Unicode line
// breaking (between two Chinese characters, after spaces, ...) when the next word does not fit;
// a word too long for a line of its own is broken where the line is full; trailing spaces hang
// past the edge. A box of entries ("啊(1601) 阿(1602) ") breaks after spaces only, so that no
// entry is cut between its character and its code.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace quwei::ui::qt {

class LineWrapper {
 public:
  enum class Breaks {
    AsQtLayout,    // Unicode line breaking, as Qt's layout of the paragraph
    AtSpacesOnly,  // after spaces alone
  };

  // `width` is the width in pixels that Qt's layout gives each line of the box.
  LineWrapper(const QFont& font, qreal width, Breaks breaks = Breaks::AsQtLayout);

  // The offsets in `paragraph` at which its visual lines start; the first is 0.
  std::vector<qsizetype> Wrap(QStringView paragraph);

  // Whether the text breaks after `c` (a space that is not a no-break space).
  static bool IsBreakingSpace(QChar c);

 private:
  struct Filling;
  // Puts the word [`from`, `to`) of width `word` on the current line or starts a new one.
  void PlaceWord(QStringView text, qsizetype from, qsizetype to, qreal word, Filling& fill);
  void BreakLongWord(QStringView text, qsizetype from, qsizetype to, Filling& fill);
  qreal Advance(QStringView text, qsizetype at);
  qreal WordWidth(QStringView text, qsizetype from, qsizetype to);
  // The width of the word that starts at `from` (not a breaking space) and ends before the next
  // breaking space or at `limit`, where it puts `end`.
  qreal ScanWord(QStringView text, qsizetype from, qsizetype limit, qsizetype& end);
  qreal Overhang(QStringView text, qsizetype last);  // how far the glyph reaches past its advance
  qreal TabWidth(qreal x) const;

  QFontMetricsF metrics_;
  qreal width_;
  Breaks breaks_;
  std::vector<float> advances_;  // by UTF-16 unit; negative: not measured yet
  std::vector<float> overhangs_;
  QHash<QString, qreal> shapedWords_;
};

}  // namespace quwei::ui::qt
