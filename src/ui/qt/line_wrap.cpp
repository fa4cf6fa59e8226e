#include "ui/qt/line_wrap.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <cmath>
#include <optional>

#include "encoding/rules/utf16.h"
#include "lookup/text.h"

namespace quwei::ui::qt {
namespace {

// Lines are filled to a pixel short of the edge, so that a line measured here never comes out
// wider than the box in Qt's layout (whose rounding and kerning inside words differ slightly).
constexpr qreal kSlack = 1.0;

bool IsHighSurrogate(QChar c) {
  return c.isHighSurrogate();
}

// A table of one value for every character of the BMP, none measured yet.
std::vector<float> UnmeasuredTable() {
  constexpr std::size_t kEntries = 0x10000;
  return lookup::WithTextMemory(kEntries * sizeof(float),
                                [] { return std::vector<float>(kEntries, -1.0f); });
}

}  // namespace

LineWrapper::LineWrapper(const QFont& font, qreal width, Breaks breaks)
    : metrics_(font),
      width_(width),
      breaks_(breaks),
      advances_(UnmeasuredTable()),
      overhangs_(UnmeasuredTable()) {}

bool LineWrapper::IsBreakingSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u == u' ' || u == u'\t') return true;
  if (u < 0x80 || u > 0x3000) return false;  // no white space after the ideographic space
  return c.isSpace() && u != 0x2028 && u != 0x2029 && c.decompositionTag() != QChar::NoBreak;
}

qreal LineWrapper::Advance(QStringView text, qsizetype at) {
  const QChar c = text[at];
  if (c.isLowSurrogate() && at > 0 && IsHighSurrogate(text[at - 1]))
    return 0;  // counted with its pair
  if (IsHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
    return metrics_.horizontalAdvance(text.sliced(at, 2).toString());
  }
  float& cached = advances_[c.unicode()];
  if (cached < 0) cached = static_cast<float>(metrics_.horizontalAdvance(c));
  return cached;
}

qreal LineWrapper::Overhang(QStringView text, qsizetype last) {
  QChar c = text[last];
  if (c.isLowSurrogate()) return 0;  // pairs are rare here; their overhang is not looked at
  float& cached = overhangs_[c.unicode()];
  if (cached < 0) cached = static_cast<float>(std::max<qreal>(0, -metrics_.rightBearing(c)));
  return cached;
}

qreal LineWrapper::TabWidth(qreal x) const {
  // Qt's default tab stops, every 80 pixels from the start of the line.
  const qreal stop = QTextOption().tabStopDistance();
  return (std::floor(x / stop) + 1) * stop - x;
}

qreal LineWrapper::WordWidth(QStringView text, qsizetype from, qsizetype to) {
  // A word of letters is measured whole, as Qt shapes it (kerning, ligatures); anything else
  // (Chinese characters, digits, punctuation) is the sum of its characters' advances.
  bool letters = false;
  for (qsizetype k = from; k < to && !letters; ++k) {
    const char16_t u = text[k].unicode();
    letters = u < 0x3000 && u > u' ' && text[k].isLetter();
  }
  if (letters && to - from > 1) {
    const QString word = text.sliced(from, to - from).toString();
    const auto found = shapedWords_.constFind(word);
    if (found != shapedWords_.constEnd()) return *found;
    const qreal width = metrics_.horizontalAdvance(word);
    shapedWords_.insert(word, width);
    return width;
  }
  qreal width = 0;
  for (qsizetype k = from; k < to; ++k) width += Advance(text, k);
  return width;
}

qreal LineWrapper::ScanWord(QStringView text, qsizetype from, qsizetype limit, qsizetype& end) {
  // One pass for the common word of an entry ("啊(1601)"): no letter, no surrogate, every
  // advance measured already; anything else is measured by WordWidth.
  qreal width = 0;
  bool plain = true;
  qsizetype k = from;
  for (; k < limit; ++k) {
    const char16_t u = text[k].unicode();
    if (k > from && (u == u' ' || u == u'\t')) break;
    if (u < 0x80) {
      if ((((u | 0x20) - u'a') & 0xFFFF) < 26) plain = false;  // a Latin letter
    } else if (IsBreakingSpace(text[k]) && k > from) {
      break;
    } else if (u < 0x3000 || encoding::IsSurrogate(u)) {
      plain = false;  // a letter perhaps, or half of a pair
    }
    if (plain) {
      const float a = advances_[u];
      if (a < 0) {
        plain = false;
      } else {
        width += a;
      }
    }
  }
  end = k;
  return plain ? width : WordWidth(text, from, end);
}

// The line being filled, and where the lines so far start.
struct LineWrapper::Filling {
  std::vector<qsizetype> starts{0};
  qreal line = 0;     // the words and the spaces between them on the current line
  qreal spaces = 0;   // the spaces after the last word
  bool empty = true;  // no word on the current line yet

  void NewLine(qsizetype at) {
    starts.push_back(at);
    line = spaces = 0;
    empty = true;
  }
  // The current line now holds `width` of words and spaces, and no spaces after its last word.
  void Filled(qreal width) {
    line = width;
    spaces = 0;
    empty = false;
  }
};

std::vector<qsizetype> LineWrapper::Wrap(QStringView text) {
  Filling fill;
  const qsizetype n = text.size();
  // Where the line may break: Qt's rules (Unicode line breaking), as its layout uses them, or
  // nowhere inside a run of characters other than spaces; either way a word ends at every space.
  std::optional<QTextBoundaryFinder> breaks;
  if (breaks_ == Breaks::AsQtLayout) breaks.emplace(QTextBoundaryFinder::Line, text.data(), n);
  qsizetype nextBreak = breaks ? 0 : -1;  // -1: no more breaks than at spaces
  qsizetype i = 0;
  while (i < n) {
    if (IsBreakingSpace(text[i])) {
      fill.spaces += text[i] == u'\t' ? TabWidth(fill.line + fill.spaces) : Advance(text, i);
      ++i;
      continue;
    }
    while (nextBreak >= 0 && nextBreak <= i) nextBreak = breaks->toNextBoundary();
    qsizetype end = i;
    const qreal word = ScanWord(text, i, nextBreak < 0 ? n : nextBreak, end);
    PlaceWord(text, i, end, word, fill);
    i = end;
  }
  return std::move(fill.starts);
}

void LineWrapper::PlaceWord(QStringView text, qsizetype from, qsizetype to, qreal word,
                            Filling& fill) {
  const qreal overhang = Overhang(text, to - 1);
  // Spaces wider than the whole line end it, even one that holds nothing else.
  if ((!fill.empty || fill.spaces > width_) && fill.line + fill.spaces + word + overhang > width_) {
    fill.NewLine(from);
  }
  if (fill.empty && fill.spaces + word + overhang > width_) {
    BreakLongWord(text, from, to, fill);
  } else {
    fill.Filled(fill.line + fill.spaces + word);
  }
}

void LineWrapper::BreakLongWord(QStringView text, qsizetype from, qsizetype to, Filling& fill) {
  // Too long for a line of its own: as many characters on each line as fit, at least one.
  qreal x = fill.spaces;
  bool placed = false;
  for (qsizetype k = from; k < to; ++k) {
    const qreal advance = Advance(text, k);
    if (advance == 0 && k > from) continue;  // the second half of a pair stays with the first
    const qsizetype last = k + 1 < to && text[k + 1].isLowSurrogate() ? k + 1 : k;
    if (placed && x + advance + Overhang(text, last) > width_) {
      fill.NewLine(k);
      x = 0;
    }
    x += advance;
    placed = true;
  }
  fill.Filled(x);
}

}  // namespace quwei::ui::qt
