// Text at the edge of the Qt backend: GBK (code page 936) in the logic, UTF-16 in Qt. The
// conversion is os/codepage's, with the Windows mapping, so a character that code page 936 cannot
// hold reaches the logic as "?", one byte, as the Windows program's ANSI edit box gives it.
#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

#include "lookup/text.h"

namespace quwei::ui::qt {

QString FromGbk(std::string_view gbk);
GbkText ToGbk(QStringView text);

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

}  // namespace quwei::ui::qt
