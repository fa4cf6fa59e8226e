// Conversion between Unicode text (UTF-16, UTF-8) and code page 936 (GBK), with the results of the
// Windows conversion of that code page, by one committed table on every build (the page, Linux and
// Windows), so that they all turn the same text into the same bytes whatever their system has.
// codepage_table.cpp converts; codepage.cpp holds the UTF-8 forms and the UTF-8/UTF-16 helpers.
//
// What the conversion gives, on both builds:
// - To code page 936: every character that code page 936 holds becomes its one or two bytes
//   (€ is 0x80; the Private Use Area characters U+E000 to U+E864 become the user-defined and
//   unassigned pairs of the GBK grid, and U+F8F5 becomes 0xFF, as Windows maps them). Any other
//   character becomes "?", one byte: there is no best-fit substitution (¢ gives "?", not ￠), and
//   a character outside the BMP, or a lone surrogate, is one character and gives one "?".
// - From code page 936: a byte below 0x80 is itself; 0x80 is €, 0xFF is U+F8F5; a byte from 0x81
//   to 0xFE takes the next byte with it (unless that is 0x00 or there is none) and the pair gives
//   its character. A pair that code page 936 does not define, and a lead byte at the end of the
//   text or before 0x00, each give one "?" (U+003F). No input is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lookup/text.h"

namespace quwei::encoding {

lookup::GbkText GbkFromUtf16(std::u16string_view utf16);
std::u16string Utf16FromGbk(std::string_view gbk);

// UTF-8 to code page 936. Converts the text up to its first invalid UTF-8 sequence (an ill-formed
// or overlong sequence, a surrogate, a value above U+10FFFF, a sequence cut off by the end) and
// stops there; `invalidAt`, if given, receives the byte offset where that sequence starts, or
// std::string_view::npos when the whole text is valid.
lookup::GbkText GbkFromUtf8(std::string_view utf8, std::size_t* invalidAt = nullptr);

// Code page 936 to UTF-8.
std::string Utf8FromGbk(std::string_view gbk);

// The length of the longest prefix of `utf8` made of whole, valid sequences. If that is not the
// whole text, `cutShort`, if given, tells whether the rest is the valid beginning of a sequence
// that the end of the text cut off (more bytes could complete it), rather than an invalid one.
std::size_t ValidUtf8Prefix(std::string_view utf8, bool* cutShort = nullptr);

// The length of the longest prefix of `gbk`, of at most `limit` bytes, that ends between two
// characters as the conversion from code page 936 cuts them (IsConversionPair of rules/gbk.h). A
// lead byte that is the last byte of `gbk` is a character alone when the text ends there (`atEnd`);
// otherwise it waits for the first byte of the text that follows, and is left out.
std::size_t WholeGbkPrefix(std::string_view gbk, bool atEnd,
                           std::size_t limit = std::string_view::npos);

// For callers that stream and keep their own buffers (no zero-filling of the output, no
// allocation):
// - GbkFromUtf8Into converts the longest prefix of `utf8` that is made of whole, valid sequences
//   (ValidUtf8Prefix) to `out`, which has room for utf8.size() bytes (code page 936 is never
//   longer), and says how many bytes it read and wrote;
// - Utf8FromGbkInto converts `gbk` to `out`, which has room for kUtf8PerGbkByte * gbk.size()
//   bytes, and returns the number of bytes written.
// A text cut between two characters converts, piece by piece, to the same bytes as the whole.
struct ConvertedBytes {
  std::size_t read;
  std::size_t written;
};
inline constexpr std::size_t kUtf8PerGbkByte = 3;  // 0x80 alone is € in UTF-8, three bytes
ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out);
std::size_t Utf8FromGbkInto(std::string_view gbk, char* out);

// UTF-8 and UTF-16 of the same text, no code page involved. Utf16FromUtf8 takes valid UTF-8;
// Utf8FromUtf16 gives U+FFFD for a lone surrogate.
std::u16string Utf16FromUtf8(std::string_view validUtf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace quwei::encoding
