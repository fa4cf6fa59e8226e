// What the Unicode Han Database (Unihan) says of a character beyond its codes: its two telegraph
// codes (中文电码; the mainland's book, 标准电码, and Taiwan's), its level in the 通用规范汉字表
// (the 2013 list of standard characters), and, for a traditional character outside GB 2312, the
// simplified characters of GB 2312 that it stands for. From src/lookup/telegraph_table.inc,
// which scripts/make-telegraph-table makes from Unihan. Depends on the standard library only.
//
// Nothing here converts between traditional and simplified characters: a character is looked
// up as it is, and a simplified character is only ever offered as a suggestion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quwei::lookup {

// The Unihan version the table was made from ("15.0.0").
std::string_view UnihanVersion();

enum class TelegraphBook { kMainland, kTaiwan };

// A character's codes in one book, each 0 to 9999: none, one, or (a few characters in
// Taiwan's book) two.
struct TelegraphCodes {
  std::array<std::uint16_t, 2> code{};
  int count = 0;
  friend bool operator==(const TelegraphCodes&, const TelegraphCodes&) = default;
};

TelegraphCodes TelegraphCodesOf(char32_t c, TelegraphBook book);

// The character that has `code` (0 to 9999) in the book; every code has at most one.
std::optional<char32_t> CharacterOfTelegraphCode(int code, TelegraphBook book);

// 1, 2 or 3 for a character of the 通用规范汉字表 (its 一级, 二级 or 三级 list), 0 for any other.
int StandardListLevel(char32_t c);

// The simplified characters of GB 2312 (zones 16 to 87) whose traditional form `c` is, when `c`
// is not in GB 2312 itself: 張 gives 张. None for every other character.
struct SimplifiedSuggestions {
  std::array<char32_t, 2> character{};
  int count = 0;
};
SimplifiedSuggestions SimplifiedSuggestionsOf(char32_t c);

// How many entries each part of the table has, for the tests of its facts.
struct TelegraphTableCounts {
  std::size_t mainland = 0;               // codes (one per character)
  std::size_t taiwan = 0;                 // codes (two for a few characters)
  std::size_t standardList = 0;           // characters
  std::size_t simplifiedSuggestions = 0;  // pairs
};
TelegraphTableCounts TelegraphTableSizes();

}  // namespace quwei::lookup
