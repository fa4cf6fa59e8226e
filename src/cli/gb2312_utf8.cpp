/*
 * Walks the square zone and position grid once, collecting the two-byte code of every place that
 * holds a character, and converts the whole text in a single call. The UTF-8 is then read back one
 * sequence at a time to pair each character with its place.
 */
#include "cli/gb2312_utf8.h"

#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "encoding/rules/utf8.h"

namespace quwei::cli {

void ForEachGb2312Character(
    const std::function<void(lookup::ZonePosition code, std::string_view utf8, char32_t codePoint)>&
        take) {
  std::vector<lookup::ZonePosition> codes;
  lookup::GbkText gbk;
  for (int zone = 1; zone <= lookup::kZonesPerSet; ++zone) {
    for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
      const lookup::ZonePosition code{zone, position};
      if (!lookup::HoldsCharacter(code)) continue;
      const unsigned neima = lookup::NeimaCode(code);
      gbk.push_back(static_cast<char>(neima >> 8));
      gbk.push_back(static_cast<char>(neima & 0xFF));
      codes.push_back(code);
    }
  }
  const std::string utf8 = encoding::Utf8FromGbk(gbk);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t at = 0;
  // The pairing holds only while each code yields exactly one UTF-8 sequence, so `codes` and `at`
  // advance in step.
  for (const lookup::ZonePosition code : codes) {
    char32_t c = 0;
    bool cutShort = false;
    const std::size_t length = encoding::ReadUtf8Sequence(p + at, utf8.size() - at, c, cutShort);
    if (length == 0) return;  // not what the conversion gives: the rest is left out
    // The view points into the local `utf8`, so it is valid only until this function returns.
    take(code, std::string_view(utf8).substr(at, length), c);
    at += length;
  }
}

}  // namespace quwei::cli
