// Code page 936 from a table of our own, for a system that has no conversion to build on (the web
// page: Emscripten's C library decodes GBK but cannot encode it, and the browser's GBK decoder
// differs from code page 936). The table is generated from the native conversion
// (scripts/make-codepage-table), so these give byte for byte what os/codepage.h gives natively;
// a test compares the two on every code unit and every byte pair. Standard library only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lookup/text.h"
#include "os/codepage.h"

namespace quwei::codepage_table {

lookup::GbkText GbkFromUtf16(std::u16string_view utf16);
std::u16string Utf16FromGbk(std::string_view gbk);
os::ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out);
std::size_t Utf8FromGbkInto(std::string_view gbk, char* out);

}  // namespace quwei::codepage_table
