// Code page 936 by the system itself (WideCharToMultiByte and MultiByteToWideChar), the oracle
// that the table is held against under Wine.
#include "codepage_system_win32.h"

#include <windows.h>

#include <algorithm>

#include "encoding/codepage.h"
#include "encoding/rules/utf16.h"

namespace quwei::system936 {
namespace {

using encoding::IsHighSurrogate;
using encoding::IsLowSurrogate;
using encoding::IsSurrogate;

constexpr UINT kCodePage = 936;
constexpr std::size_t kPiece = 1 << 24;  // the functions take int lengths

// Converts a run of units with no surrogate in it.
void AppendGbkOfRun(std::u16string_view run, lookup::GbkText& gbk) {
  while (!run.empty()) {
    const std::size_t n = std::min(run.size(), kPiece);
    const std::size_t at = gbk.size();
    gbk.resize(at + 2 * n);
    // No best fit: a character that code page 936 does not hold becomes the default "?".
    const int written = WideCharToMultiByte(
        kCodePage, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(run.data()),
        static_cast<int>(n), gbk.data() + at, static_cast<int>(2 * n), "?", nullptr);
    gbk.resize(at + static_cast<std::size_t>(std::max(written, 0)));
    run.remove_prefix(n);
  }
}

}  // namespace

lookup::GbkText GbkFromUtf16(std::u16string_view utf16) {
  lookup::GbkText gbk = lookup::AllocateText(2 * utf16.size());
  std::size_t i = 0;
  while (i < utf16.size()) {
    std::size_t end = i;
    while (end < utf16.size() && !IsSurrogate(utf16[end])) ++end;
    AppendGbkOfRun(utf16.substr(i, end - i), gbk);
    if (end == utf16.size()) break;
    // The conversion itself gives "?" per unit; a pair is one character and gives one "?".
    if (IsHighSurrogate(utf16[end]) && end + 1 < utf16.size() && IsLowSurrogate(utf16[end + 1])) {
      ++end;
    }
    gbk.push_back('?');
    i = end + 1;
  }
  return gbk;
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  std::u16string utf16;
  utf16.reserve(gbk.size());
  while (!gbk.empty()) {
    // A piece ends between two characters, as MultiByteToWideChar walks the bytes.
    const std::size_t n = encoding::WholeGbkPrefix(gbk, /*atEnd=*/true, kPiece);
    const std::size_t at = utf16.size();
    utf16.resize(at + n);
    const int written =
        MultiByteToWideChar(kCodePage, 0, gbk.data(), static_cast<int>(n),
                            reinterpret_cast<wchar_t*>(utf16.data() + at), static_cast<int>(n));
    utf16.resize(at + static_cast<std::size_t>(std::max(written, 0)));
    gbk.remove_prefix(n);
  }
  return utf16;
}

std::string Utf8FromGbk(std::string_view gbk) {
  return encoding::Utf8FromUtf16(Utf16FromGbk(gbk));
}

}  // namespace quwei::system936
