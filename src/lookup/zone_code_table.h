// The built-in table of GB 2312 zone-position codes, zones 16 to 87: for every (zone, position)
// the character's two bytes followed by its code in parentheses, "啊(1601)". Generated from its
// rule at compile time. Depends on the standard library only.
#pragma once

#include <array>
#include <string_view>

namespace quwei::lookup {

inline constexpr int kFirstZone = 16;
inline constexpr int kLastZone = 87;
inline constexpr int kPositionsPerZone = 94;
inline constexpr int kEntryCount = (kLastZone - kFirstZone + 1) * kPositionsPerZone;  // 6,768
inline constexpr int kEntrySize = 8;
inline constexpr int kZoneCodeTableSize = kEntryCount * kEntrySize;  // 54,144

namespace detail {

constexpr std::array<char, kZoneCodeTableSize> MakeZoneCodeTable() {
  std::array<char, kZoneCodeTableSize> table{};
  std::size_t at = 0;
  for (int zone = kFirstZone; zone <= kLastZone; ++zone) {
    for (int position = 1; position <= kPositionsPerZone; ++position) {
      table[at++] = static_cast<char>(0xA0 + zone);
      table[at++] = static_cast<char>(0xA0 + position);
      table[at++] = '(';
      table[at++] = static_cast<char>('0' + zone / 10);
      table[at++] = static_cast<char>('0' + zone % 10);
      table[at++] = static_cast<char>('0' + position / 10);
      table[at++] = static_cast<char>('0' + position % 10);
      table[at++] = ')';
    }
  }
  return table;
}

inline constexpr std::array<char, kZoneCodeTableSize> kZoneCodeTableBytes = MakeZoneCodeTable();

}  // namespace detail

// The whole table, 54,144 bytes, no terminator counted.
inline constexpr std::string_view kZoneCodeTable{detail::kZoneCodeTableBytes.data(),
                                                 detail::kZoneCodeTableBytes.size()};

}  // namespace quwei::lookup
