#include "cli/utf8_compose.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "encoding/codepage.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"
#include "lookup/zone_code_table.h"

namespace quwei::cli {
namespace {

// For every code point of the Basic Multilingual Plane, whether it is a character of the table
// and which: 0, or its zone times 256 plus its position. No character of the table lies outside
// the plane, and its piece is the character's own UTF-8 (the bytes of the input, since the code
// point converts back to it) followed by its code. The code points from U+3000 to U+9FFF (the
// Chinese punctuation and characters) are looked up in a part of the index small enough to stay
// in the nearest cache.
constexpr char32_t kNearFirst = 0x3000;
constexpr char32_t kNearEnd = 0xA000;

struct Utf8Pieces {
  std::array<std::uint16_t, 0x10000> index{};
  std::array<std::uint16_t, kNearEnd - kNearFirst> near{};
  std::array<std::uint16_t, 100> digits{};  // "00" to "99" as they lie in memory
};

// The table's characters through the conversion and back: the code point that each converts to
// is a character of the table when it converts to the entry's bytes again. Two conversions of the
// table's 13,536 bytes, once, rather than one of every code point.
std::unique_ptr<Utf8Pieces> MakeUtf8Pieces() {
  auto made = std::make_unique<Utf8Pieces>();
  for (unsigned d = 0; d < 100; ++d) {
    const char two[2] = {static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
    std::memcpy(&made->digits[d], two, 2);
  }
  std::string characters;
  for (int e = 0; e < lookup::kEntryCount; ++e)
    characters.append(lookup::kZoneCodeTable.substr(e * lookup::kEntrySize, 2));
  const std::string utf8 = encoding::Utf8FromGbk(characters);
  const std::string back = encoding::GbkFromUtf8(utf8);
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t at = 0, backAt = 0;
  for (int e = 0; e < lookup::kEntryCount && at < utf8.size(); ++e) {
    char32_t c = 0;
    bool cut = false;
    const std::size_t length = encoding::ReadUtf8Sequence(u + at, utf8.size() - at, c, cut);
    if (length == 0) break;  // not what the conversion gives; the rest stays spaces
    // What `c` converts to: two bytes when the first is a lead byte, else one.
    const auto first = static_cast<unsigned char>(back[backAt]);
    const std::size_t backLength = first >= 0x81 && first <= 0xFE ? 2 : 1;
    const bool roundTrips = back.compare(backAt, backLength, characters, 2 * e, 2) == 0;
    if (c >= 0x80 && c < 0x10000 && roundTrips && made->index[c] == 0) {
      const int zone = lookup::kFirstZone + e / lookup::kPositionsPerZone,
                position = 1 + e % lookup::kPositionsPerZone;
      made->index[c] = static_cast<std::uint16_t>(zone << 8 | position);
      if (c >= kNearFirst && c < kNearEnd) made->near[c - kNearFirst] = made->index[c];
    }
    at += length;
    backAt += backLength;
  }
  return made;
}

const Utf8Pieces& Pieces() {
  static const std::unique_ptr<Utf8Pieces> pieces = MakeUtf8Pieces();
  return *pieces;
}

// Writes the piece of the code point whose `length` bytes of UTF-8 are at `p` and whose entry is
// `code` (0 for none): itself and its code, "啊(1601) ", or a space; returns the byte after it.
// Writes 16 bytes whatever the piece's length.
inline char* PutPiece(char* o, const unsigned char* p, std::size_t length, std::uint16_t code,
                      const Utf8Pieces& table) {
  if (code == 0) {
    *o = ' ';
    return o + 1;
  }
  char piece[16];
  std::memcpy(piece, p, length);
  piece[length] = '(';
  std::memcpy(piece + length + 1, &table.digits[code >> 8], 2);
  std::memcpy(piece + length + 3, &table.digits[code & 0xFF], 2);
  piece[length + 5] = ')';
  piece[length + 6] = ' ';
  std::memcpy(o, piece, 16);
  return o + length + 7;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of `x` that is zero; above the lowest zero byte it may also mark
// others (the borrow), never below it, so the lowest mark is exact.
inline std::uint64_t ZeroBytes(std::uint64_t x) {
  return (x - kOnes) & ~x & kHighs;
}

// How many of the 8 bytes of `w` (in memory order), from the first, are ASCII other than CR and
// LF: each gives a space.
inline unsigned PlainAsciiPrefix(std::uint64_t w) {
  const std::uint64_t stops =
      (w & kHighs) | ZeroBytes(w ^ (kOnes * '\n')) | ZeroBytes(w ^ (kOnes * '\r'));
  return stops == 0 ? 8 : static_cast<unsigned>(std::countr_zero(stops)) >> 3;
}

}  // namespace

// A run of three-byte sequences from p[i], while three bytes remain: the usual case of Chinese
// text. Without a branch on what each character gives; returns at the first byte that is not a
// valid three-byte sequence's, for the general way to take.
inline void ComposeThreeByteRun(const unsigned char* p, std::size_t n, std::size_t& i, char*& o,
                                const Utf8Pieces& table) {
  while (i + 2 < n) {
    const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
    const unsigned c = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    // E0 to EF with two continuation bytes, not overlong (below U+0800), not a surrogate.
    const bool valid = (b0 & 0xF0) == 0xE0 && ((b1 | b2 << 8) & 0xC0C0) == 0x8080 && c >= 0x800 &&
                       !encoding::IsSurrogate(c);
    if (!valid) return;
    const std::uint16_t code =
        c - kNearFirst < kNearEnd - kNearFirst ? table.near[c - kNearFirst] : table.index[c];
    // The character, '(', the four digits, ')' and the space; or a space alone.
    const std::uint64_t piece = b0 | b1 << 8 | static_cast<std::uint64_t>(b2) << 16 |
                                std::uint64_t{'('} << 24 |
                                static_cast<std::uint64_t>(table.digits[code >> 8]) << 32 |
                                static_cast<std::uint64_t>(table.digits[code & 0xFF]) << 48;
    const std::uint64_t word = code != 0 ? piece : std::uint64_t{' '};
    std::memcpy(o, &word, 8);
    const char end[2] = {')', ' '};
    std::memcpy(o + 8, end, 2);
    o += code != 0 ? 10 : 1;
    i += 3;
  }
}

Utf8Composed ComposeUtf8(std::string_view utf8, char* out, bool atEnd) {
  const Utf8Pieces& table = Pieces();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  char* o = out;
  char* lineStart = out;
  std::size_t i = 0;
  Utf8Stop why = Utf8Stop::kEnd;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      // A run of ASCII other than CR and LF, up to 8 characters at a time: as many spaces, with
      // one store of 8 (the room has the slack). The words are read in memory order.
      if constexpr (std::endian::native == std::endian::little) {
        if (i + 8 <= n) {
          std::uint64_t w;
          std::memcpy(&w, p + i, 8);
          if (const unsigned k = PlainAsciiPrefix(w); k != 0) {
            std::memset(o, ' ', 8);
            o += k;
            i += k;
            continue;
          }
        }
      }
      if (b == '\n') {
        *o++ = '\n';
        lineStart = o;
      } else if (b == '\r') {
        if (i + 1 == n && !atEnd) {
          why = Utf8Stop::kCutShort;
          break;
        }
        if (i + 1 == n || p[i + 1] != '\n') *o++ = ' ';
      } else {
        *o++ = ' ';
      }
      ++i;
      continue;
    }
    if ((b & 0xF0) == 0xE0) {
      const std::size_t before = i;
      ComposeThreeByteRun(p, n, i, o, table);
      if (i != before) continue;
    }
    char32_t c = 0;
    bool cut = false;
    const std::size_t length = encoding::ReadUtf8Sequence(p + i, n - i, c, cut);
    if (length == 0) {
      why = cut && !atEnd ? Utf8Stop::kCutShort : Utf8Stop::kInvalid;
      break;
    }
    o = PutPiece(o, p + i, length, c < 0x10000 ? table.index[c] : 0, table);
    i += length;
  }
  return {why, i, static_cast<std::size_t>(o - out), static_cast<std::size_t>(lineStart - out)};
}

}  // namespace quwei::cli
