#include "ui/qt/qt_text.h"

#include <algorithm>

#include "encoding/codepage.h"

namespace quwei::ui::qt {

namespace {

// The longest prefix of at most 64 KiB of `gbk` that ends between two characters.
std::size_t PieceOf(std::string_view gbk) {
  constexpr std::size_t kPiece = 64 << 10;
  const std::size_t whole = encoding::WholeGbkPrefix(gbk, true, std::min(kPiece, gbk.size()));
  return whole != 0 ? whole : std::min<std::size_t>(2, gbk.size());
}

}  // namespace

void ForEachPieceOfGbk(std::string_view gbk, const std::function<void(QStringView)>& piece) {
  while (!gbk.empty()) {
    const std::size_t take = PieceOf(gbk);
    const std::u16string utf16 = lookup::WithTextMemory(
        2 * take, [&] { return encoding::Utf16FromGbk(gbk.substr(0, take)); });
    piece(QStringView(utf16.data(), static_cast<qsizetype>(utf16.size())));
    gbk.remove_prefix(take);
  }
}

qsizetype Utf16Length(std::string_view gbk) {
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t n = gbk.size();
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < n && p[i + 1] != 0) {
      ++pairs;
      ++i;
    }
  }
  return static_cast<qsizetype>(n - pairs);
}

QString FromGbk(std::string_view gbk) {
  // Code page 936 never takes fewer bytes than UTF-16 takes units. Converted a piece at a time
  // straight onto the end of the string, so that a large text (a result of hundreds of
  // megabytes) is never held twice in UTF-16.
  QString text;
  lookup::WithTextMemory(2 * gbk.size(), [&] { text.reserve(static_cast<qsizetype>(gbk.size())); });
  ForEachPieceOfGbk(gbk, [&](QStringView piece) { text.append(piece); });
  return text;
}

lookup::GbkText ToGbk(QStringView text) {
  return encoding::GbkFromUtf16(
      std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace quwei::ui::qt
