#include "ui/win32/soft_breaks.h"

#include <algorithm>

#include "lookup/text.h"

namespace quwei::ui::win32 {

FilledLines FillLines(std::u16string_view text, std::span<const int> extents, int width) {
  FilledLines filled;
  std::vector<std::size_t> cuts;  // positions in `text` before which a line is cut
  const std::size_t n = std::min(text.size(), extents.size());
  const auto extentBefore = [&](std::size_t i) { return i == 0 ? 0 : extents[i - 1]; };
  std::size_t paragraph = 0;
  while (paragraph < n) {
    std::size_t end = paragraph;  // the paragraph's last character is before its line break
    while (end < n && text[end] != u'\n' &&
           !(text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')) {
      ++end;
    }
    std::size_t start = paragraph;
    // Each line: the characters from `start` as long as they fit, cut after the last space.
    while (end > start && extentBefore(end) - extentBefore(start) > width) {
      std::size_t fits = start;  // one past the last character that fits
      std::size_t afterSpace = start;
      while (fits < end && extentBefore(fits + 1) - extentBefore(start) <= width) {
        if (text[fits] == u' ') afterSpace = fits + 1;
        ++fits;
      }
      std::size_t cut = afterSpace > start ? afterSpace : std::max(fits, start + 1);
      if (cut >= end) break;
      cuts.push_back(cut);
      start = cut;
    }
    paragraph = end;
    while (paragraph < n && (text[paragraph] == u'\r' || text[paragraph] == u'\n')) {
      if (text[paragraph] == u'\n') {
        ++paragraph;
        break;
      }
      ++paragraph;
    }
  }
  const std::size_t size = text.size() + kSoftBreak.size() * cuts.size();
  filled.shown = lookup::WithTextMemory(size * sizeof(char16_t), [&] {
    std::u16string shown;
    shown.reserve(size);
    return shown;
  });
  filled.breaks.reserve(cuts.size());
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    filled.shown.append(text.substr(from, cut - from));
    filled.breaks.push_back(filled.shown.size());
    filled.shown.append(kSoftBreak);
    from = cut;
  }
  filled.shown.append(text.substr(from));
  return filled;
}

std::size_t TextPosition(std::span<const std::size_t> breaks, std::size_t shown) {
  // The breaks that start before `shown`; the last of them may hold it.
  const auto before = std::lower_bound(breaks.begin(), breaks.end(), shown);
  const auto count = static_cast<std::size_t>(before - breaks.begin());
  if (count > 0 && shown < *(before - 1) + kSoftBreak.size()) {
    return *(before - 1) - (count - 1) * kSoftBreak.size();
  }
  return shown - count * kSoftBreak.size();
}

}  // namespace quwei::ui::win32
