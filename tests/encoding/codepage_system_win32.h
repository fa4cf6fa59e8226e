// Code page 936 by the system's own conversion functions, as a test's oracle.
#pragma once

#include <string>
#include <string_view>

#include "lookup/text.h"

namespace quwei::system936 {

lookup::GbkText GbkFromUtf16(std::u16string_view utf16);
std::u16string Utf16FromGbk(std::string_view gbk);
std::string Utf8FromGbk(std::string_view gbk);

}  // namespace quwei::system936
