/*
 * Turns GBK text into document blocks of wrapped lines, and translates between positions in that
 * document and offsets in the text without the added breaks. FillLines produces text and states in
 * step, one state per block; once set as the blocks' user states, they tell an added paragraph
 * separator from a real one. Offset and Position walk the blocks from the start of the document
 * with a running count of own breaks, while AppendVisible starts at the block that holds `from`.
 */
#include "ui/qt/own_breaks.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "ui/qt/line_wrap.h"
#include "ui/qt/qt_text.h"

namespace quwei::ui::qt {
namespace {

// Lines per block: Qt lays out (shapes) a block at a time, so a block is kept to what a screen
// shows, give or take.
constexpr std::size_t kLinesPerBlock = 32;

// The low bit marks a continuation, the rest is the line count: 32 lines that continue a paragraph
// give 65. A block holds at least one line, so a stored state is 2 or more and Qt's -1 for an
// unset state is never taken for one.
int BlockState(std::size_t lines, bool continuation) {
  return static_cast<int>(lines) << 1 | (continuation ? 1 : 0);
}
bool ContinuesParagraph(const QTextBlock& block) {
  return block.userState() > 0 && (block.userState() & 1) != 0;
}
int StoredLineCount(const QTextBlock& block) {
  return block.userState() > 0 ? block.userState() >> 1 : 0;
}

// The box's own line breaks inside a block.
int OwnBreaksIn(const QTextBlock& block) {
  const int lines = StoredLineCount(block);
  return lines > 0 ? lines - 1 : static_cast<int>(block.text().count(QChar(QChar::LineSeparator)));
}

}  // namespace

void FillLines(std::string_view gbk, LineWrapper& wrapper, QString& text,
               std::vector<int>& states) {
  bool firstBlock = true;
  ForEachParagraphOfGbk(gbk, [&](QStringView paragraph) {
    const std::vector<qsizetype> starts = wrapper.Wrap(paragraph);
    // A paragraph of 70 lines becomes blocks of 32, 32 and 6 lines with the states 64, 65 and 13.
    for (std::size_t first = 0; first < starts.size(); first += kLinesPerBlock) {
      if (!firstBlock) text += QChar(QChar::ParagraphSeparator);
      firstBlock = false;
      const std::size_t lines = std::min(kLinesPerBlock, starts.size() - first);
      for (std::size_t k = first; k < first + lines; ++k) {
        if (k > first) text += QChar(QChar::LineSeparator);
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : paragraph.size();
        text += paragraph.sliced(starts[k], end - starts[k]);
      }
      states.push_back(BlockState(lines, first > 0));
    }
  });
}

void RestoreLineCounts(QTextDocument& document) {
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout());
  if (!layout) return;
  bool changed = false;
  for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
    const int lines = StoredLineCount(b);
    // A block that Qt has laid out keeps the count from its layout.
    if (lines > 0 && b.layout()->lineCount() == 0 && b.lineCount() != lines) {
      b.setLineCount(lines);
      changed = true;
    }
  }
  if (changed) emit layout->documentSizeChanged(layout->documentSize());
}

int OwnBreakMap::Offset(int position) const {
  if (!ownBreaks_) return position;
  int own = 0;  // own breaks before `position`
  for (QTextBlock b = document_.firstBlock(); b.isValid() && b.position() <= position;
       b = b.next()) {
    if (ContinuesParagraph(b)) ++own;  // the break before the block
    const int start = b.position();
    // At or past the block's end all its breaks count, so its text need not be searched.
    if (position >= start + b.length() - 1) {
      own += OwnBreaksIn(b);
      continue;
    }
    const QString text = b.text();
    // With "ab", a separator and "cd" in the first block, positions 2 and 3 both give offset 2.
    for (int i = 0; i < position - start; ++i) own += text[i] == QChar(QChar::LineSeparator);
    break;
  }
  return position - own;
}

int OwnBreakMap::Position(int offset) const {
  if (offset <= 0) return 0;
  const int last = document_.characterCount() - 1;
  if (!ownBreaks_) return std::min(offset, last);
  int own = 0;
  for (QTextBlock b = document_.firstBlock(); b.isValid(); b = b.next()) {
    if (ContinuesParagraph(b)) ++own;
    const int start = b.position();
    const int breaks = OwnBreaksIn(b);
    const int end = start + b.length() - 1 - own - breaks;  // the offset of the block's end
    const QTextBlock next = b.next();
    // An offset equal to the block's end belongs here only if a real line break follows; before a
    // continuation the search goes on, so that the result lies after the own break.
    if (offset < end || !next.isValid() || (offset == end && !ContinuesParagraph(next))) {
      const QString text = b.text();
      int visible = start - own;
      for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(QChar::LineSeparator)) continue;
        if (visible == offset) return start + i;
        ++visible;
      }
      return start + static_cast<int>(text.size());
    }
    own += breaks;
  }
  return last;
}

void OwnBreakMap::AppendVisible(int from, int to, QStringView lineBreak, QString& out) const {
  for (QTextBlock b = document_.findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    const int start = b.position();
    // This break sits at start - 1, so it is copied only when the range begins before the block.
    if (start > from && !ContinuesParagraph(b)) out += lineBreak;
    const QString text = b.text();
    const int pieceFrom = std::max(from, start) - start;
    const int pieceTo = std::min<int>(to - start, static_cast<int>(text.size()));
    for (int i = pieceFrom; i < pieceTo;) {
      qsizetype separator = text.indexOf(QChar(QChar::LineSeparator), i);
      if (separator < 0 || separator > pieceTo) separator = pieceTo;
      out += QStringView(text).sliced(i, separator - i);
      // Ours where the box breaks its lines itself; elsewhere a line break that came in.
      if (separator < pieceTo && !ownBreaks_) out += lineBreak;
      i = static_cast<int>(separator) + 1;
    }
  }
}

bool OwnBreakMap::IsOwnBreakAt(int position) const {
  const QChar c = document_.characterAt(position);
  if (c == QChar(QChar::LineSeparator)) return true;
  // A paragraph separator ends its block, so the state of the block after it decides.
  return c == QChar(QChar::ParagraphSeparator) &&
         ContinuesParagraph(document_.findBlock(position + 1));
}

}  // namespace quwei::ui::qt
