// Long random UTF-8 lines for the quwei-cli tests: mostly characters of the table's range, now and
// then a single byte or a character that code page 936 does not hold (it becomes "?"), so that the
// pairs fall both ways; characters of 3 UTF-8 bytes, so that reads cut them.
#pragma once

#include <cstddef>
#include <random>
#include <string>

#include "encoding/codepage.h"

namespace quwei::cli::test {

// `characters` characters from `seed`; one in `oneIn` is `singleByte`, one in `oneIn` is U+00A2.
inline std::string MixedLine(std::size_t characters, unsigned seed, char16_t singleByte = u'x',
                             unsigned oneIn = 25) {
  std::u16string line;
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < characters; ++i) {
    const auto r = random() % oneIn;
    line.push_back(r == 0   ? singleByte
                   : r == 1 ? u'\u00A2'
                            : static_cast<char16_t>(0x4E00 + random() % 0x5000));
  }
  return encoding::Utf8FromUtf16(line);
}

}  // namespace quwei::cli::test
