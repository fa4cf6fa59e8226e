// Code page 936 in the web page: the conversion by table (os/codepage_table.h).
#include "os/codepage.h"
#include "os/codepage_table.h"

namespace quwei::os {

lookup::GbkText GbkFromUtf16(std::u16string_view utf16) {
  return codepage_table::GbkFromUtf16(utf16);
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  return codepage_table::Utf16FromGbk(gbk);
}

ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out) {
  return codepage_table::GbkFromUtf8Into(utf8, out);
}

std::size_t Utf8FromGbkInto(std::string_view gbk, char* out) {
  return codepage_table::Utf8FromGbkInto(gbk, out);
}

// A page's text files are UTF-8.
TextSystem CurrentTextSystem() {
  return TextSystem::kUtf8;
}

}  // namespace quwei::os
