#include "ui/qt/qt_text.h"

#include "os/codepage.h"

namespace quwei::ui::qt {

QString FromGbk(std::string_view gbk) {
  // Code page 936 never takes fewer bytes than UTF-16 takes units.
  return WithTextMemory(2 * gbk.size(), [gbk] {
    const std::u16string utf16 = os::Utf16FromGbk(gbk);
    return QString(reinterpret_cast<const QChar*>(utf16.data()),
                   static_cast<qsizetype>(utf16.size()));
  });
}

GbkText ToGbk(QStringView text) {
  return os::GbkFromUtf16(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace quwei::ui::qt
