// The table that every build converts with, against Windows' own conversion of code page 936.
#include <gtest/gtest.h>

#include <string>

#include "codepage_system_win32.h"
#include "encoding/codepage.h"
#include "encoding/rules/utf16.h"

namespace quwei {
namespace {

std::string Hex(std::string_view bytes) {
  std::string hex;
  char two[4];
  for (const char b : bytes) {
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b));
    hex += two;
  }
  return hex;
}

// Every unit alone, and between letters, so that a unit that swallowed or shifted its neighbours
// shows; through UTF-16 and UTF-8.
TEST(CodePageTable, GivesTheSystemsBytesForEveryCodeUnit) {
  int differing = 0;
  for (unsigned c = 0; c <= 0xFFFF && differing < 10; ++c) {
    const std::u16string unit{u'a', static_cast<char16_t>(c), u'b'};
    const lookup::GbkText native = system936::GbkFromUtf16(unit);
    const lookup::GbkText table = encoding::GbkFromUtf16(unit);
    if (table != native) {
      ADD_FAILURE() << "U+" << std::hex << c << ": " << Hex(table) << " for " << Hex(native);
      ++differing;
    }
    if (encoding::IsSurrogate(c)) continue;  // no UTF-8 form
    const std::string utf8 = encoding::Utf8FromUtf16(unit);
    std::string out(utf8.size(), '\0');
    const encoding::ConvertedBytes converted = encoding::GbkFromUtf8Into(utf8, out.data());
    out.resize(converted.written);
    if (converted.read != utf8.size() || out != native) {
      ADD_FAILURE() << "U+" << std::hex << c << " from UTF-8: " << Hex(out);
      ++differing;
    }
  }
  // A surrogate pair is one character, one "?".
  const std::u16string outside{u'a', 0xD83D, 0xDE00, u'b'};
  EXPECT_EQ(encoding::GbkFromUtf16(outside), system936::GbkFromUtf16(outside));
}

// Every two bytes, alone and with a lead byte after them, so that a pair's walk (one character
// or two, a lead byte at the end) is compared too; to UTF-16 and UTF-8.
TEST(CodePageTable, GivesTheSystemsCharactersForEveryBytePair) {
  int differing = 0;
  for (unsigned pair = 0; pair <= 0xFFFF && differing < 10; ++pair) {
    for (const std::string& gbk :
         {std::string{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)},
          std::string{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF), '\xB0'}}) {
      const std::u16string native = system936::Utf16FromGbk(gbk);
      if (encoding::Utf16FromGbk(gbk) != native) {
        ADD_FAILURE() << Hex(gbk) << " to UTF-16";
        ++differing;
      }
      std::string utf8(encoding::kUtf8PerGbkByte * gbk.size(), '\0');
      utf8.resize(encoding::Utf8FromGbkInto(gbk, utf8.data()));
      if (utf8 != system936::Utf8FromGbk(gbk)) {
        ADD_FAILURE() << Hex(gbk) << " to UTF-8: " << Hex(utf8);
        ++differing;
      }
    }
  }
}

}  // namespace
}  // namespace quwei
