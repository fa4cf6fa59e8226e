// The code points of GB 2312 and the codes derived from a character's zone and position: 区位码
// (the two as decimal digits), 国标码 (each plus 0x20) and 机内码 (each plus 0xA0, the
// character's two bytes in code page 936). Depends on the standard library only.
#pragma once

#include <optional>

namespace quwei::lookup {

inline constexpr int kZonesPerSet = 94;  // zones and positions both run from 1 to 94

struct ZonePosition {
  int zone = 0;
  int position = 0;
  friend bool operator==(const ZonePosition&, const ZonePosition&) = default;
};

// Whether GB 2312 puts a character at `code`: the 682 symbols of zones 1 to 9 and the 6,763
// characters of zones 16 to 87, 7,445 in all. Zones 10 to 15 and 88 to 94 are empty, and so are
// some positions of zones 2 and 4 to 9 and zone 55's positions 90 to 94.
bool HoldsCharacter(ZonePosition code);

// The code of a 区位码 number (1601), a 国标码 (0x3021) or a 机内码 (0xB0A1), if it is one of
// the 94 x 94 grid; whether a character is there is HoldsCharacter's to say.
std::optional<ZonePosition> FromQuwei(int number);
std::optional<ZonePosition> FromGuobiao(unsigned code);
std::optional<ZonePosition> FromNeima(unsigned code);

// The code of a code page 936 pair whose two bytes are both 0xA1 to 0xFE.
std::optional<ZonePosition> FromGbkPair(unsigned char lead, unsigned char trail);

inline constexpr int QuweiNumber(ZonePosition code) {
  return code.zone * 100 + code.position;
}
inline constexpr unsigned GuobiaoCode(ZonePosition code) {
  return static_cast<unsigned>(code.zone + 0x20) << 8 | static_cast<unsigned>(code.position + 0x20);
}
inline constexpr unsigned NeimaCode(ZonePosition code) {
  return static_cast<unsigned>(code.zone + 0xA0) << 8 | static_cast<unsigned>(code.position + 0xA0);
}

}  // namespace quwei::lookup
