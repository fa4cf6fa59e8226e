// Text at the edge of the Qt backend: GBK (code page 936) in the logic, UTF-16 in Qt. The
// conversion is encoding/codepage.h's, with the Windows mapping, so a character that code page
// 936 cannot hold reaches the logic as "?", one byte, as the Windows program's ANSI edit box
// gives it.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <string_view>

#include "lookup/text.h"

namespace quwei::ui::qt {

QString FromGbk(std::string_view gbk);
lookup::GbkText ToGbk(QStringView text);

// The number of UTF-16 units of FromGbk(gbk): one for every character as the conversion cuts
// them (code page 936 has no character outside the BMP).
qsizetype Utf16Length(std::string_view gbk);

// Calls `piece` with FromGbk(gbk) in order, a piece of at most 64 Ki units at a time, so that a
// large text is never held whole in UTF-16.
void ForEachPieceOfGbk(std::string_view gbk, const std::function<void(QStringView)>& piece);

// Calls `paragraph` for every piece of `text` between line breaks (CR LF, a lone CR and a lone
// LF each end one), in order; a text without a break is one paragraph, the empty text too.
template <typename Paragraph>
void ForEachParagraph(QStringView text, Paragraph paragraph) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'\r' && c != u'\n') continue;
    paragraph(text.sliced(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  paragraph(text.sliced(start));
}

// As ForEachParagraph for FromGbk(gbk), converted a piece at a time: each paragraph is held in
// UTF-16 while `paragraph` runs, never the whole text.
template <typename Paragraph>
void ForEachParagraphOfGbk(std::string_view gbk, Paragraph paragraph) {
  QString pending;       // the paragraph so far
  bool afterCr = false;  // the unit before was a CR, which an LF joins
  ForEachPieceOfGbk(gbk, [&](QStringView piece) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
      const char16_t c = piece[i].unicode();
      if (afterCr) {
        afterCr = false;
        if (c == u'\n') {
          start = i + 1;
          continue;
        }
      }
      if (c != u'\r' && c != u'\n') continue;
      pending.append(piece.sliced(start, i - start));
      paragraph(QStringView(pending));
      pending = QString();
      afterCr = c == u'\r';
      start = i + 1;
    }
    pending.append(piece.sliced(start));
  });
  paragraph(QStringView(pending));
}

}  // namespace quwei::ui::qt
