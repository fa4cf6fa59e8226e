// Paths at the Windows edge: inside the program a path is UTF-8, as on Linux; every file and shell
// call takes it in its W form, as UTF-16, so that a folder named in any script works whatever the
// system's ANSI code page. Windows only; the standard library and <windows.h>.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "lookup/path.h"

namespace quwei::os {

// The UTF-16 form of a UTF-8 path. A sequence that is not valid UTF-8 becomes U+FFFD, which names
// no file that the program could have been given, so the call that takes it fails.
inline std::wstring WidePath(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
  return wide;
}

inline std::wstring WidePath(Utf8PathView path) {
  return WidePath(path.view());
}

// The UTF-8 form of a UTF-16 path the system gave. A lone surrogate becomes U+FFFD.
inline std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace quwei::os
