#include "ui/qt/qt_text.h"

#include <algorithm>

#include "os/codepage.h"

namespace quwei::ui::qt {

QString FromGbk(std::string_view gbk) {
  // Code page 936 never takes fewer bytes than UTF-16 takes units. Converted a piece at a time
  // straight onto the end of the string, so that a large text (a result of hundreds of
  // megabytes) is never held twice in UTF-16.
  QString text;
  WithTextMemory(2 * gbk.size(), [&] { text.reserve(static_cast<qsizetype>(gbk.size())); });
  constexpr std::size_t kPiece = 64 << 10;
  std::string_view rest = gbk;
  while (!rest.empty()) {
    const std::size_t whole = os::WholeGbkPrefix(rest, true, std::min(kPiece, rest.size()));
    const std::size_t take = whole != 0 ? whole : std::min<std::size_t>(2, rest.size());
    const std::u16string utf16 =
        WithTextMemory(2 * take, [&] { return os::Utf16FromGbk(rest.substr(0, take)); });
    text.append(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
    rest.remove_prefix(take);
  }
  return text;
}

GbkText ToGbk(QStringView text) {
  return os::GbkFromUtf16(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace quwei::ui::qt
