// Where code page 936 text is cut into characters. Two cuts, which differ only on a lead byte
// followed by a byte that is no trail byte (0x01 to 0x3F, 0x7F, 0xFF):
// - the query's cut: a lead byte and a trail byte are one character; a lead byte before any other
//   byte is a character alone, and that byte starts the next one;
// - the conversion's cut (Windows' MultiByteToWideChar): a lead byte takes whatever byte follows
//   it but 0x00, and a pair that code page 936 does not define becomes one "?".
// So the query names the characters a user typed, while the conversion gives what the system shows.
// Standard library only.
#pragma once

namespace quwei::encoding {

inline constexpr unsigned char kGbkLeadFirst = 0x81, kGbkLeadLast = 0xFE;
inline constexpr unsigned char kGbkTrailFirst = 0x40, kGbkTrailLast = 0xFE;
inline constexpr unsigned char kGbkTrailGap = 0x7F;  // inside the trail bytes' range, yet none

constexpr bool IsGbkLead(unsigned char b) {
  return b >= kGbkLeadFirst && b <= kGbkLeadLast;
}

constexpr bool IsGbkTrail(unsigned char b) {
  return b >= kGbkTrailFirst && b <= kGbkTrailLast && b != kGbkTrailGap;
}

// The query's cut: `b` and `next` are one character.
constexpr bool IsQueryPair(unsigned char b, unsigned char next) {
  return IsGbkLead(b) && IsGbkTrail(next);
}

// The conversion's cut: `b` and `next` are one character, defined or not.
constexpr bool IsConversionPair(unsigned char b, unsigned char next) {
  return IsGbkLead(b) && next != 0;
}

}  // namespace quwei::encoding
