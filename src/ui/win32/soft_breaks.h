// The results box fills its own lines. Wine's edit control wraps a paragraph by measuring the
// whole rest of it again for every line it cuts off, so one long paragraph takes time that grows
// with the square of its length: a page of results froze the window for a minute. The box is
// given its text with each full line already ended by a soft line break, "\r\r\n" (the edit
// control's own mark for a line it wrapped, as EM_FMTLINES puts it in), so that every paragraph
// the control lays out is one short line. The breaks belong to the box, not to its text: what
// the box gives back (its text, a copy) is the text without them. Standard library only.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quwei::ui::win32 {

inline constexpr std::u16string_view kSoftBreak = u"\r\r\n";

struct FilledLines {
  std::u16string shown;             // the text with the breaks, as the control gets it
  std::vector<std::size_t> breaks;  // where each inserted break starts in `shown`, ascending
};

// Breaks `text` into lines no wider than `width`: after a space where the next word would not
// fit, and inside a word too wide for a line of its own where the line is full (one character
// at least). `extents[i]` is the width of text[0] to text[i] together, as GetTextExtentExPointW
// gives it; a line break of the text itself ("\n", "\r\n") starts a new line.
FilledLines FillLines(std::u16string_view text, std::span<const int> extents, int width);

// The position in the text that position `shown` of the filled text stands for: a position in a
// break stands for the end of the line it ends.
std::size_t TextPosition(std::span<const std::size_t> breaks, std::size_t shown);

}  // namespace quwei::ui::win32
