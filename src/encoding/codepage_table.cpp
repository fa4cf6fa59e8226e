// Code page 936 by table: the pairs' characters as generated from iconv's conversion and the
// Windows mapping of the Private Use Area (scripts/make-codepage-table), and the way back worked
// out from them once, with the few characters whose bytes are not the inverse of a pair (the
// generator lists them). Text is walked as the Windows conversion walks it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "encoding/codepage.h"
#include "encoding/rules/gbk.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"

namespace quwei::encoding {
namespace {

constexpr char16_t kQuestionMark = u'?';
constexpr char16_t kEuro = 0x20AC;    // the byte 0x80
constexpr char16_t kByteFF = 0xF8F5;  // the byte 0xFF

// kUnitOfPair[(lead - 0x81) * kTrails + trail - 0x40] for the lead bytes 0x81 to 0xFE and the
// trail bytes 0x40 to 0xFE; every other trail byte after a lead byte gives "?".
// kBytesNotByPair: characters whose bytes are not the first pair that gives them ("?" for 0x3F).
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrails = 0xFF - kFirstTrail;
struct UnitBytes {
  char16_t unit;
  std::uint16_t bytes;
};
#include "encoding/codepage_table.inc"

inline char16_t UnitOfPair(unsigned pair) {
  const unsigned lead = pair >> 8, trail = pair & 0xFF;
  if (trail < kFirstTrail || trail == 0xFF) return kQuestionMark;
  return kUnitOfPair[(lead - 0x81) * kTrails + (trail - kFirstTrail)];
}

// Each table is worked out on its first use (a program that only decodes never builds the way
// back), walking the pairs backwards, so that the first pair giving a character is the one kept.
template <typename Take>
void ForEachPairBackwards(Take take) {
  for (unsigned lead = kGbkLeadLast; lead >= kGbkLeadFirst; --lead) {
    for (unsigned trail = 0xFE; trail >= kFirstTrail; --trail) {
      const auto pair = static_cast<std::uint16_t>(lead << 8 | trail);
      take(pair, UnitOfPair(pair));
    }
  }
}

// For every unit, its bytes: below 0x100 one byte, else lead << 8 | trail.
struct BytesOfUnit {
  std::array<std::uint16_t, 0x10000> bytes;

  BytesOfUnit() {
    bytes.fill(kQuestionMark);
    for (unsigned c = 0; c < 0x80; ++c) bytes[c] = static_cast<std::uint16_t>(c);
    ForEachPairBackwards([&](std::uint16_t pair, char16_t unit) {
      if (unit != kQuestionMark) bytes[unit] = pair;
    });
    bytes[kEuro] = 0x80;
    bytes[kByteFF] = 0xFF;
    for (const UnitBytes& u : kBytesNotByPair) bytes[u.unit] = u.bytes;
  }
  std::uint16_t operator[](char16_t unit) const { return bytes[unit]; }
};

// For every pair of a lead byte and a byte other than 0x00, its character's UTF-8, packed: its
// bytes from the lowest, and their number in the top byte. The rows below the first lead byte
// are never read, and never written (their memory is not touched).
struct Utf8OfPair {
  std::array<std::uint32_t, 0x10000> packed;

  Utf8OfPair() {
    std::fill(packed.begin() + (kGbkLeadFirst << 8), packed.begin() + ((kGbkLeadLast + 1) << 8),
              1u << 24 | '?');
    ForEachPairBackwards([&](std::uint16_t pair, char16_t unit) {
      char bytes[4];
      const auto n = static_cast<std::uint32_t>(WriteUtf8Sequence(unit, bytes) - bytes);
      std::uint32_t p = n << 24;
      for (std::uint32_t k = 0; k < n; ++k) {
        p |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
      }
      packed[pair] = p;
    });
  }
  std::uint32_t operator[](unsigned pair) const { return packed[pair]; }
};

const BytesOfUnit& TheBytesOfUnit() {
  static const BytesOfUnit table;
  return table;
}

const Utf8OfPair& TheUtf8OfPair() {
  static const Utf8OfPair table;
  return table;
}

// Writes `bytes` (below 0x100 one byte, else lead << 8 | trail) and returns the byte after them.
inline char* WriteBytes(std::uint16_t bytes, char* out) {
  if (bytes >= 0x100) *out++ = static_cast<char>(bytes >> 8);
  *out++ = static_cast<char>(bytes & 0xFF);
  return out;
}

// The unit of the character that starts at `p[i]`, and how many bytes it takes.
inline char16_t UnitAt(const unsigned char* p, std::size_t size, std::size_t i,
                       std::size_t& length) {
  const unsigned b = p[i];
  length = 1;
  if (b < 0x80) return static_cast<char16_t>(b);
  if (b == 0x80) return kEuro;
  if (b == 0xFF) return kByteFF;
  if (i + 1 < size && IsConversionPair(static_cast<unsigned char>(b), p[i + 1])) {
    length = 2;
    return UnitOfPair(b << 8 | p[i + 1]);
  }
  return kQuestionMark;  // a lead byte with no trail byte
}

}  // namespace

lookup::GbkText GbkFromUtf16(std::u16string_view utf16) {
  const BytesOfUnit& bytesOfUnit = TheBytesOfUnit();
  lookup::GbkText gbk = lookup::AllocateText(2 * utf16.size());
  gbk.resize(2 * utf16.size());
  char* out = gbk.data();
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (IsSurrogate(unit)) {
      // A pair is one character outside the BMP; either way one "?".
      if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) ++i;
      *out++ = '?';
    } else {
      out = WriteBytes(bytesOfUnit[unit], out);
    }
  }
  gbk.resize(static_cast<std::size_t>(out - gbk.data()));
  return gbk;
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  // Never more units than bytes: written through a pointer, then cut to what was written. A
  // caller that cannot have the memory takes the out-of-memory path with its own figure.
  std::u16string utf16(gbk.size(), u'\0');
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  char16_t* out = utf16.data();
  std::size_t length;
  for (std::size_t i = 0; i < gbk.size(); i += length) *out++ = UnitAt(p, gbk.size(), i, length);
  utf16.resize(static_cast<std::size_t>(out - utf16.data()));
  return utf16;
}

ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out) {
  const BytesOfUnit& bytesOfUnit = TheBytesOfUnit();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  char* const start = out;
  std::size_t at = 0;
  bool cut;
  char32_t c;
  while (at < size) {
    const unsigned lead = p[at];
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead);
      ++at;
      continue;
    }
    // Most of Chinese text: three bytes after E1 to EC or EE to EF, which any two continuation
    // bytes make valid.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && at + 2 < size &&
        (p[at + 1] & 0xC0) == 0x80 && (p[at + 2] & 0xC0) == 0x80) {
      const auto unit =
          static_cast<char16_t>((lead & 0x0F) << 12 | (p[at + 1] & 0x3F) << 6 | (p[at + 2] & 0x3F));
      out = WriteBytes(bytesOfUnit[unit], out);
      at += 3;
      continue;
    }
    const std::size_t length = ReadUtf8Sequence(p + at, size - at, c, cut);
    if (length == 0) break;
    at += length;
    if (c >= 0x10000) {
      *out++ = '?';
    } else {
      out = WriteBytes(bytesOfUnit[static_cast<char16_t>(c)], out);
    }
  }
  return {at, static_cast<std::size_t>(out - start)};
}

std::size_t Utf8FromGbkInto(std::string_view gbk, char* out) {
  const Utf8OfPair& utf8OfPair = TheUtf8OfPair();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  char* const start = out;
  std::size_t i = 0;
  while (i < size) {
    if constexpr (std::endian::native == std::endian::little) {
      // Runs of ASCII eight bytes at a time: copy eight, keep those before the first that is not.
      // The room for the rest is at least three times what is left, so eight bytes fit.
      if (i + 8 <= size) {
        std::uint64_t eight;
        std::memcpy(&eight, p + i, 8);
        std::memcpy(out, &eight, 8);
        const std::uint64_t high = eight & 0x8080808080808080u;
        const std::size_t ascii =
            high == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(high)) / 8;
        i += ascii;
        out += ascii;
        if (ascii != 0) continue;
      }
    }
    const unsigned b = p[i];
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      ++i;
    } else if (i + 1 < size && IsConversionPair(static_cast<unsigned char>(b), p[i + 1])) {
      // Three bytes written, one to three of them kept: the two bytes read leave room for six.
      const std::uint32_t packed = utf8OfPair[b << 8 | p[i + 1]];
      out[0] = static_cast<char>(packed & 0xFF);
      out[1] = static_cast<char>(packed >> 8 & 0xFF);
      out[2] = static_cast<char>(packed >> 16 & 0xFF);
      out += packed >> 24;
      i += 2;
    } else {
      std::size_t length;
      out = WriteUtf8Sequence(UnitAt(p, size, i, length), out);
      i += length;
    }
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace quwei::encoding
