// The text of an edit box that breaks its lines itself (see line_wrap.h). Its visual lines go
// into the document with the box's own breaks between them: line separators inside a block, and
// paragraph separators between the blocks of one paragraph. Each block's user state remembers how
// many lines it holds and whether it continues the paragraph before it. Screen readers and the
// clipboard get the text as the user sees it, without those breaks.
#pragma once

#include <QString>
#include <QStringView>
#include <QTextDocument>
#include <string_view>
#include <vector>

namespace quwei::ui::qt {

class LineWrapper;

// Appends the visual lines of `gbk`, as `wrapper` breaks them, to `text`, and the user state of
// each block they make to `states`.
void FillLines(std::string_view gbk, LineWrapper& wrapper, QString& text, std::vector<int>& states);

// Qt counts a block it has not laid out yet as one line; the scroll bar is right only if every
// block counts the lines it holds.
void RestoreLineCounts(QTextDocument& document);

// Offsets in the text as the user sees it: a line break is "\n", a box's own break is no
// character, and the positions on both sides of it are the same offset. Offsets count UTF-16
// units. Without own breaks an offset is the document position.
class OwnBreakMap {
 public:
  OwnBreakMap(const QTextDocument& document, bool ownBreaks)
      : document_(document), ownBreaks_(ownBreaks) {}

  int Offset(int position) const;
  // The position of the character at `offset`, after an own break, never before it.
  int Position(int offset) const;
  // Appends the text between two document positions, its line breaks as `lineBreak`.
  void AppendVisible(int from, int to, QStringView lineBreak, QString& out) const;
  bool IsOwnBreakAt(int position) const;

 private:
  const QTextDocument& document_;
  bool ownBreaks_;
};

}  // namespace quwei::ui::qt
