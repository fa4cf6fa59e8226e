// Code page 936 on POSIX: iconv's "CP936" for the characters it knows, and a table of our own for
// what Windows maps and iconv does not (the Private Use Area pairs and the byte 0xFF). Each
// character is asked of iconv once and the answer kept, so that a long text costs one table
// lookup per character.
#include <iconv.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/codepage.h"
#include "os/codepage_utf8.h"
#include "os/codepage_walk.h"

namespace quwei::os {
namespace {

using codepage::kByteFF;
using codepage::kEuro;
using codepage::kQuestionMark;

// The pairs of the GBK grid that Windows maps to the Private Use Area: the user-defined areas
// (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and the unassigned pairs, U+E000 to U+E864. Each run is
// contiguous both in its pairs (one lead byte) and in its code units.
struct PrivateUseRun {
  std::uint16_t firstPair, lastPair;
  char16_t firstUnit;
};
constexpr PrivateUseRun kPrivateUseRuns[] = {
    {0xA140, 0xA17E, 0xE4C6}, {0xA180, 0xA1A0, 0xE505}, {0xA240, 0xA27E, 0xE526},
    {0xA280, 0xA2A0, 0xE565}, {0xA2AB, 0xA2B0, 0xE766}, {0xA2E3, 0xA2E4, 0xE76C},
    {0xA2EF, 0xA2F0, 0xE76E}, {0xA2FD, 0xA2FE, 0xE770}, {0xA340, 0xA37E, 0xE586},
    {0xA380, 0xA3A0, 0xE5C5}, {0xA440, 0xA47E, 0xE5E6}, {0xA480, 0xA4A0, 0xE625},
    {0xA4F4, 0xA4FE, 0xE772}, {0xA540, 0xA57E, 0xE646}, {0xA580, 0xA5A0, 0xE685},
    {0xA5F7, 0xA5FE, 0xE77D}, {0xA640, 0xA67E, 0xE6A6}, {0xA680, 0xA6A0, 0xE6E5},
    {0xA6B9, 0xA6C0, 0xE785}, {0xA6D9, 0xA6DF, 0xE78D}, {0xA6EC, 0xA6ED, 0xE794},
    {0xA6F3, 0xA6F3, 0xE796}, {0xA6F6, 0xA6FE, 0xE797}, {0xA740, 0xA77E, 0xE706},
    {0xA780, 0xA7A0, 0xE745}, {0xA7C2, 0xA7D0, 0xE7A0}, {0xA7F2, 0xA7FE, 0xE7AF},
    {0xA896, 0xA8A0, 0xE7BC}, {0xA8BC, 0xA8BC, 0xE7C7}, {0xA8BF, 0xA8BF, 0xE7C8},
    {0xA8C1, 0xA8C4, 0xE7C9}, {0xA8EA, 0xA8FE, 0xE7CD}, {0xA958, 0xA958, 0xE7E2},
    {0xA95B, 0xA95B, 0xE7E3}, {0xA95D, 0xA95F, 0xE7E4}, {0xA989, 0xA995, 0xE7E7},
    {0xA997, 0xA9A3, 0xE7F4}, {0xA9F0, 0xA9FE, 0xE801}, {0xAAA1, 0xAAFE, 0xE000},
    {0xABA1, 0xABFE, 0xE05E}, {0xACA1, 0xACFE, 0xE0BC}, {0xADA1, 0xADFE, 0xE11A},
    {0xAEA1, 0xAEFE, 0xE178}, {0xAFA1, 0xAFFE, 0xE1D6}, {0xD7FA, 0xD7FE, 0xE810},
    {0xF8A1, 0xF8FE, 0xE234}, {0xF9A1, 0xF9FE, 0xE292}, {0xFAA1, 0xFAFE, 0xE2F0},
    {0xFBA1, 0xFBFE, 0xE34E}, {0xFCA1, 0xFCFE, 0xE3AC}, {0xFDA1, 0xFDFE, 0xE40A},
    {0xFE50, 0xFE7E, 0xE815}, {0xFE80, 0xFEA0, 0xE844}, {0xFEA1, 0xFEFE, 0xE468},
};

// The answers kept so far. Zero means "not asked yet": no pair gives U+0000, and no unit that is
// looked up here (all are 0x80 or above) gives the byte 0x00.
std::atomic<std::uint16_t> g_bytesOfUnit[0x10000];  // below 0x100 one byte, else lead << 8 | trail
std::atomic<char16_t> g_unitOfPair[0x10000];        // indexed by lead << 8 | trail

class Converters {
 public:
  Converters() : toGbk_(Open("CP936", "UTF-16LE")), fromGbk_(Open("UTF-16LE", "CP936")) {}

  // The bytes for one unit (a character of the BMP, not a surrogate), or "?".
  std::uint16_t BytesOfUnit(char16_t unit) {
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    unsigned char out[4];
    const std::size_t n = Convert(toGbk_, in, 2, out, sizeof out);
    if (n == 1) return out[0];
    if (n == 2) return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    return kQuestionMark;
  }

  // The unit for one pair, or "?".
  char16_t UnitOfPair(unsigned pair) {
    char in[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    unsigned char out[8];
    const std::size_t n = Convert(fromGbk_, in, 2, out, sizeof out);
    if (n == 2) return static_cast<char16_t>(out[0] | out[1] << 8);
    return kQuestionMark;
  }

 private:
  static iconv_t Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // Without it every Chinese character would silently become "?".
      std::fprintf(stderr, "quwei: iconv cannot convert from %s to %s\n", from, to);
      std::abort();
    }
    return cd;
  }

  // The number of bytes written for the whole of `in`, or 0 if iconv refuses any of it.
  static std::size_t Convert(iconv_t cd, char* in, std::size_t inSize, unsigned char* out,
                             std::size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t outLeft = outSize;
    if (iconv(cd, &in, &inSize, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inSize != 0) {
      return 0;
    }
    return outSize - outLeft;
  }

  iconv_t toGbk_;
  iconv_t fromGbk_;
};

std::mutex g_askMutex;

Converters& TheConverters() {
  static Converters converters;
  return converters;
}

[[gnu::noinline]] std::uint16_t AskBytesOfUnit(char16_t unit) {
  std::uint16_t bytes = 0;
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (unit >= run.firstUnit && unit <= run.firstUnit + (run.lastPair - run.firstPair)) {
      bytes = static_cast<std::uint16_t>(run.firstPair + (unit - run.firstUnit));
    }
  }
  if (unit == kEuro) bytes = 0x80;
  if (unit == kByteFF) bytes = 0xFF;
  if (bytes == 0) {
    std::lock_guard<std::mutex> lock(g_askMutex);
    bytes = TheConverters().BytesOfUnit(unit);
  }
  g_bytesOfUnit[unit].store(bytes, std::memory_order_relaxed);
  return bytes;
}

[[gnu::noinline]] char16_t AskUnitOfPair(unsigned pair) {
  char16_t unit = 0;
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (pair >= run.firstPair && pair <= run.lastPair) {
      unit = static_cast<char16_t>(run.firstUnit + (pair - run.firstPair));
    }
  }
  if (unit == 0) {
    std::lock_guard<std::mutex> lock(g_askMutex);
    unit = TheConverters().UnitOfPair(pair);
  }
  g_unitOfPair[pair].store(unit, std::memory_order_relaxed);
  return unit;
}

// For a unit of 0x80 or above that is not a surrogate.
inline std::uint16_t BytesOfUnit(char16_t unit) {
  const std::uint16_t bytes = g_bytesOfUnit[unit].load(std::memory_order_relaxed);
  return bytes != 0 ? bytes : AskBytesOfUnit(unit);
}

inline char16_t UnitOfPair(unsigned pair) {
  const char16_t unit = g_unitOfPair[pair].load(std::memory_order_relaxed);
  return unit != 0 ? unit : AskUnitOfPair(pair);
}

// The UTF-8 form of a pair's character, packed: its bytes from the lowest, and their number in
// the top byte (never zero, so zero means "not worked out yet").
std::atomic<std::uint32_t> g_utf8OfPair[0x10000];

[[gnu::noinline]] std::uint32_t WorkOutUtf8OfPair(unsigned pair) {
  char bytes[4];
  const auto n = static_cast<std::uint32_t>(utf8::WriteSequence(UnitOfPair(pair), bytes) - bytes);
  std::uint32_t packed = n << 24;
  for (std::uint32_t k = 0; k < n; ++k) {
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
  }
  g_utf8OfPair[pair].store(packed, std::memory_order_relaxed);
  return packed;
}

inline std::uint32_t Utf8OfPair(unsigned pair) {
  const std::uint32_t packed = g_utf8OfPair[pair].load(std::memory_order_relaxed);
  return packed != 0 ? packed : WorkOutUtf8OfPair(pair);
}

// Walks GBK the way the Windows conversion does and hands each character's unit to `emit`.
template <typename Emit>
void ForEachUnitOfGbk(std::string_view gbk, Emit emit) {
  const auto unitOf = [](unsigned pair) { return UnitOfPair(pair); };
  codepage::ForEachUnitOfGbk(gbk, unitOf, emit);
}

}  // namespace

lookup::GbkText GbkFromUtf16(std::u16string_view utf16) {
  return codepage::GbkFromUtf16With(utf16, [](char16_t unit) { return BytesOfUnit(unit); });
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  // Never more units than bytes: written through a pointer, then cut to what was written.
  std::u16string utf16(gbk.size(), u'\0');
  char16_t* out = utf16.data();
  ForEachUnitOfGbk(gbk, [&](char16_t unit) { *out++ = unit; });
  utf16.resize(static_cast<std::size_t>(out - utf16.data()));
  return utf16;
}

ConvertedBytes GbkFromUtf8Into(std::string_view utf8, char* out) {
  return codepage::GbkFromUtf8IntoWith(utf8, out, [](char16_t unit) { return BytesOfUnit(unit); });
}

std::size_t Utf8FromGbkInto(std::string_view gbk, char* out) {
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
    } else if (b != 0x80 && b != 0xFF && i + 1 < size && p[i + 1] != 0) {
      // Three bytes written, one to three of them kept: the two bytes read leave room for six.
      const std::uint32_t packed = Utf8OfPair(b << 8 | p[i + 1]);
      out[0] = static_cast<char>(packed & 0xFF);
      out[1] = static_cast<char>(packed >> 8 & 0xFF);
      out[2] = static_cast<char>(packed >> 16 & 0xFF);
      out += packed >> 24;
      i += 2;
    } else {
      ForEachUnitOfGbk(gbk.substr(i, 1),
                       [&](char16_t unit) { out = utf8::WriteSequence(unit, out); });
      i += 1;
    }
  }
  return static_cast<std::size_t>(out - start);
}

TextSystem CurrentTextSystem() {
  return TextSystem::kUtf8;
}

}  // namespace quwei::os
