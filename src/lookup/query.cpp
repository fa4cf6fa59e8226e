#include "lookup/query.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUWEI_QUERY_SSE2 1
#endif
// AVX2 in functions of their own, chosen at run time: the build itself stays baseline x86-64.
// Not where CMake sets QUWEI_NO_AVX2 (Windows: GCC does not align the stack for 32-byte spills).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(QUWEI_NO_AVX2)
#include <immintrin.h>
#define QUWEI_QUERY_AVX2 1
#define QUWEI_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define QUWEI_AVX2_INLINE inline __attribute__((always_inline, target("avx2,bmi,popcnt")))
#endif

#include "encoding/rules/gbk.h"
#include "lookup/zone_code_table.h"

namespace quwei::lookup {
namespace {

using encoding::IsGbkLead;
using encoding::IsQueryPair;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// The vector classifiers below test the query's cut by signed byte ranges: the lead bytes one
// range above 0x80, the trail bytes two, from kGbkTrailFirst to the gap and from 0x80 to the last.
constexpr int Signed(unsigned char b) {
  return static_cast<signed char>(b);
}
using encoding::kGbkLeadFirst;
using encoding::kGbkLeadLast;
using encoding::kGbkTrailGap;
using encoding::kGbkTrailLast;
constexpr int kBelowTrails = encoding::kGbkTrailFirst - 1;
static_assert(kGbkLeadFirst > 0x80 && kGbkLeadLast < 0xFF && kGbkLeadFirst <= kGbkLeadLast);
static_assert(kBelowTrails >= 0 && kGbkTrailGap == 0x7F && kGbkTrailLast > 0x80 &&
              kGbkTrailLast < 0xFF);

// The pieces as the composition writes them, 16 bytes each: for every entry of the table its 8
// bytes and a space; after the last one a space alone, the piece of every character that is not
// one of the table. A piece is written with one copy of 16 bytes, and the write moves on by 9 or
// by 1; what lies beyond is written over by the pieces that follow.
constexpr std::size_t kPieceSize = 16;
constexpr std::size_t kPieces = static_cast<std::size_t>(kEntryCount) + 1;
// The index holds half a piece's offset, which fits 16 bits (and x86 scales it back for free).
constexpr std::uint16_t kNotFound = static_cast<std::uint16_t>(kEntryCount * kPieceSize / 2);
static_assert((kPieces - 1) * kPieceSize / 2 <= 0xFFFF);

// Two bytes as the key of the index: as they lie in memory, so that one load gives it.
inline std::uint16_t KeyAt(const unsigned char* p) {
  std::uint16_t key;
  std::memcpy(&key, p, 2);
  return key;
}

// For every two bytes, where the piece of the entry of the table whose character they are lies,
// or kNotFound. The table's characters are its two-byte characters, one at the start of each
// entry; a one-byte character, a lead byte with a byte that is no trail byte, a CR LF: none is
// found.
struct EntryIndex {
  std::array<std::uint16_t, 65536> half;
  alignas(64) std::array<char, kPieces * kPieceSize> pieces;

  EntryIndex() {
    half.fill(kNotFound);
    pieces.fill(' ');
    const std::string_view table = kZoneCodeTable;
    for (std::size_t e = 0; e < static_cast<std::size_t>(kEntryCount); ++e) {
      const char* entry = table.data() + e * kEntrySize;
      std::memcpy(pieces.data() + e * kPieceSize, entry, kEntrySize);
      const std::uint16_t key = KeyAt(reinterpret_cast<const unsigned char*>(entry));
      if (half[key] == kNotFound) half[key] = static_cast<std::uint16_t>(e * kPieceSize / 2);
    }
  }

  bool Found(const unsigned char* p) const { return half[KeyAt(p)] != kNotFound; }
  const char* Piece(const unsigned char* p) const {
    return pieces.data() + 2 * static_cast<std::size_t>(half[KeyAt(p)]);
  }
};

const EntryIndex& Index() {
  static const EntryIndex index;
  return index;
}

// The piece of the character of two bytes at `p` (if it is one of the table) and its space,
// written at `at`; returns the byte after them.
inline char* PutPiece(char* at, const EntryIndex& index, const unsigned char* p) {
  if (index.Found(p)) {
    std::memcpy(at, index.Piece(p), kEntrySize);
    at += kEntrySize;
  }
  *at++ = ' ';
  return at;
}

// ---- 64 bytes at a time
//
// For a block of 64 bytes, bit j of each mask says something of byte j. `pairs` marks the bytes
// that make one character with the byte after them if they start a character: a lead byte before
// a trail byte, a CR before an LF. Which bytes start a character then follows from the bit before
// the block (whether its first byte is the second byte of a character) by the carry of a
// subtraction, as for runs of escape characters: in a run of `pairs` bytes that begins at a
// character start, every other byte starts a character.

constexpr std::size_t kBlock = 64;

struct BlockBits {
  std::uint64_t pairs = 0;    // starts a two-byte character if it starts a character at all
  std::uint64_t inTable = 0;  // with the byte after it, a character of the table
};

// What a byte is, for the masks: bit 0 a lead byte, bit 1 a trail byte, bit 2 CR, bit 3 LF,
// bit 4 a first byte of the table's characters (B0 to F7), bit 5 a second one (A1 to FE).
constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    classes[b] = static_cast<unsigned char>(
        (IsGbkLead(c) ? 1 : 0) | (encoding::IsGbkTrail(c) ? 2 : 0) | (c == kCr ? 4 : 0) |
        (c == kLf ? 8 : 0) | (c >= 0xB0 && c <= 0xF7 ? 16 : 0) | (c >= 0xA1 && c <= 0xFE ? 32 : 0));
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

// The masks of a block, a byte at a time: for processors without SSE2 (32-bit Windows).
struct PortableBytes {
  static BlockBits Classify(const unsigned char* p, bool withTable) {
    BlockBits bits;
    unsigned next = kClasses[p[0]];
    for (std::size_t j = 0; j < kBlock; ++j) {
      const unsigned here = next;
      next = kClasses[p[j + 1]];
      const bool pair = ((here & 1) && (next & 2)) || ((here & 4) && (next & 8));
      bits.pairs |= static_cast<std::uint64_t>(pair) << j;
      if (withTable) {
        bits.inTable |= static_cast<std::uint64_t>((here & 16) && (next & 32)) << j;
      }
    }
    return bits;
  }
};

#ifdef QUWEI_QUERY_SSE2

inline std::uint64_t Bits16(__m128i m, int k) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
}

// Bytes compared as signed: 0x80..0xFF are -128..-1.
inline __m128i Above(__m128i v, int low) {  // v > low
  return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
}
inline __m128i Below(__m128i v, int high) {  // v < high
  return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high)));
}
inline __m128i Both(__m128i a, __m128i b) {
  return _mm_and_si128(a, b);
}

struct Sse2Bytes {
  // `p` has 65 bytes readable: the block and the byte after it.
  static BlockBits Classify(const unsigned char* p, bool withTable) {
    BlockBits bits;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
      const __m128i lead =
          Both(Above(v, Signed(kGbkLeadFirst) - 1), Below(v, Signed(kGbkLeadLast) + 1));
      const __m128i trail = _mm_or_si128(Both(Above(next, kBelowTrails), Below(next, kGbkTrailGap)),
                                         Below(next, Signed(kGbkTrailLast) + 1));
      const __m128i crLf =
          Both(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCr)), _mm_cmpeq_epi8(next, _mm_set1_epi8(kLf)));
      bits.pairs |= Bits16(_mm_or_si128(Both(lead, trail), crLf), k);
      if (withTable) {
        const __m128i inTable = Both(Both(Above(v, -81), Below(v, -8)),         // B0..F7
                                     Both(Above(next, -96), Below(next, -1)));  // A1..FE
        bits.inTable |= Bits16(inTable, k);
      }
    }
    return bits;
  }
};

#endif

// The bytes of the block that start a character, from its `pairs` and whether its first byte is
// the second byte of a character (`carry`, 0 or 1), which is updated for the next block.
inline std::uint64_t Starts(std::uint64_t pairs, std::uint64_t& carry) {
  constexpr std::uint64_t kOdd = 0xAAAAAAAAAAAAAAAAull;
  const std::uint64_t firsts = pairs & ~carry;  // a pair byte that the block's start leaves free
  const std::uint64_t code = (((firsts << 1) | kOdd) - firsts) ^ kOdd;
  const std::uint64_t seconds = code ^ (pairs | carry);  // second bytes of characters
  carry = (code & pairs) >> 63;
  return ~seconds;
}

// The first character start at or after `from`, of the character that starts at `at` (<= from).
inline std::size_t Walk(const unsigned char* p, std::size_t n, std::size_t at, std::size_t from) {
  while (at < from) {
    at +=
        at + 1 < n && (IsQueryPair(p[at], p[at + 1]) || (p[at] == kCr && p[at + 1] == kLf)) ? 2 : 1;
  }
  return at;
}

// The size of the composition, from the counts of the characters before `i` and of those of the
// table among them, the rest counted one character at a time.
inline std::size_t SizeOfRest(const unsigned char* p, std::size_t n, std::size_t i,
                              std::size_t characters, std::size_t found) {
  const EntryIndex& index = Index();
  while (i < n) {
    const std::size_t size = Walk(p, n, i, i + 1) - i;
    ++characters;
    if (size == 2 && index.Found(p + i)) ++found;
    i += size;
  }
  return characters + found * kEntrySize;
}

struct Composed {
  std::size_t next;  // the first character start at or after `stop`
  char* out;         // after the last byte written
};

// The places of the bits of every byte value, 0 to 7, as four 16-bit numbers in each of two
// 64-bit words (the places after the last bit are 0), and how many bits there are. Adding a
// place in every 16 bits at once gives the offsets of the characters of 8 bytes of a text.
struct BitPlaces {
  std::array<std::array<std::uint64_t, 2>, 256> places{};
  std::array<unsigned char, 256> counts{};
};
constexpr BitPlaces MakeBitPlaces() {
  BitPlaces table;
  for (unsigned v = 0; v < 256; ++v) {
    unsigned count = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((v >> bit & 1) == 0) continue;
      table.places[v][count / 4] |= static_cast<std::uint64_t>(bit) << (16 * (count % 4));
      ++count;
    }
    table.counts[v] = static_cast<unsigned char>(count);
  }
  return table;
}
constexpr BitPlaces kBitPlaces = MakeBitPlaces();

// The characters that start in [i, stop) one at a time, as the end of each way.
inline Composed ComposeRest(const unsigned char* p, std::size_t n, std::size_t i, std::size_t stop,
                            char* at) {
  const EntryIndex& index = Index();
  while (i < stop) {
    if (i + 1 < n && (IsQueryPair(p[i], p[i + 1]) || (p[i] == kCr && p[i + 1] == kLf))) {
      at = PutPiece(at, index, p + i);
      i += 2;
    } else {
      *at++ = ' ';
      i += 1;
    }
  }
  return {i, at};
}

// Composes the characters that start in [from, stop) of the text p[0..n), `from` being a
// character start, into `out`; a character that starts before `stop` may end after it.
template <typename Bytes>
Composed Compose(const unsigned char* p, std::size_t n, std::size_t from, std::size_t stop,
                 char* out) {
  const EntryIndex& index = Index();
  const std::uint16_t* const half = index.half.data();
  const char* const pieces = index.pieces.data();
  char* at = out;
  std::size_t i = from;
  // Runs of up to 64 blocks while 32 bytes more than a block remain before `stop`: first the
  // offsets of all their characters, 8 bytes of the text at a time without a branch, then the
  // pieces of those characters in one loop. A piece writes 16 bytes, up to 15 beyond its own,
  // and 32 bytes more are at least 16 more characters, whose pieces (a space at least each) hold
  // them.
  constexpr std::size_t kRunBlocks = 64;
  std::uint16_t offsets[kRunBlocks * kBlock + 8];
  std::uint64_t carry = 0;
  while (i + kBlock + 32 <= stop) {
    const std::size_t blocks = std::min(kRunBlocks, (stop - 32 - i) / kBlock);
    std::uint16_t* end = offsets;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::uint64_t starts = Starts(Bytes::Classify(p + i + b * kBlock, false).pairs, carry);
      for (unsigned k = 0; k < 8; ++k) {
        const unsigned v = starts >> (8 * k) & 0xFF;
        const std::uint64_t place = (b * kBlock + 8 * k) * 0x0001000100010001ull;
        const std::uint64_t four[2] = {kBitPlaces.places[v][0] + place,
                                       kBitPlaces.places[v][1] + place};
        std::memcpy(end, four, sizeof four);
        end += kBitPlaces.counts[v];
      }
    }
    const unsigned char* const run = p + i;
    for (const std::uint16_t* c = offsets; c != end; ++c) {
      const std::uint16_t h = half[KeyAt(run + *c)];
      std::memcpy(at, pieces + 2 * static_cast<std::size_t>(h), kPieceSize);
      at += h != kNotFound ? kEntrySize + 1 : 1;
    }
    i += blocks * kBlock;
  }
  return ComposeRest(p, n, i + carry, stop, at);
}

// The size of the composition of p[0..n): the characters, and those of the table, counted with
// the masks, 64 bytes at a time.
template <typename Bytes>
std::size_t SizeOf(const unsigned char* p, std::size_t n) {
  std::size_t characters = 0, found = 0;
  std::size_t i = 0;
  std::uint64_t carry = 0;
  for (; i + kBlock < n; i += kBlock) {  // the byte after the block is there to read
    const BlockBits bits = Bytes::Classify(p + i, true);
    const std::uint64_t starts = Starts(bits.pairs, carry);
    characters += static_cast<std::size_t>(std::popcount(starts));
    found += static_cast<std::size_t>(std::popcount(starts & bits.inTable));
  }
  return SizeOfRest(p, n, i + carry, characters, found);
}

// The bytes of 32 that start a character, as Starts does for 64.
inline std::uint32_t Starts32(std::uint32_t pairs, std::uint32_t& carry) {
  constexpr std::uint32_t kOdd = 0xAAAAAAAAu;
  const std::uint32_t firsts = pairs & ~carry;
  const std::uint32_t code = (((firsts << 1) | kOdd) - firsts) ^ kOdd;
  const std::uint32_t seconds = code ^ (pairs | carry);
  carry = (code & pairs) >> 31;
  return ~seconds;
}

#ifdef QUWEI_QUERY_AVX2

// ---- AVX2, 32 bytes at a time
//
// Most of a Chinese text is characters of two bytes one after the other (its punctuation is of
// two bytes too): where the 32 bytes hold 16 such characters from the first character start,
// their places are known without finding them. Each character's record (its entry and a space, or
// a space alone) is worked out in vector registers and stored whole.

// The vectors that the AVX2 functions compare and compose with, made once for a call. They go
// through Opaque, so that the compiler keeps them in registers or on the stack, where it would
// otherwise build each again from an immediate in every block.
struct Avx2Constants {
  __m256i leadFirst, allOnes, belowTrails, trailGap, cr, lf;  // the cut into characters
  __m256i aboveTableLead, belowTableLead, aboveTableTrail;    // the table's first and second bytes
  __m256i tableLow, tableHigh;  // both in each 16-bit word: lead byte low, trail byte high
  __m256i spaces, zoneBase, lowByte, tenth, ten, open, digits, close;  // the records
};

QUWEI_AVX2_INLINE __m256i Opaque(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

QUWEI_AVX2_INLINE __m256i Bytes(int b) {
  return Opaque(_mm256_set1_epi8(static_cast<char>(b)));
}
QUWEI_AVX2_INLINE __m256i Words(int w) {
  return Opaque(_mm256_set1_epi16(static_cast<short>(w)));
}

QUWEI_AVX2_INLINE Avx2Constants MakeAvx2Constants() {
  return {Bytes(Signed(kGbkLeadFirst) - 1),
          Bytes(-1),  // above the last lead byte and the last trail byte, FE
          Bytes(kBelowTrails),
          Bytes(kGbkTrailGap),
          Bytes(kCr),
          Bytes(kLf),
          Bytes(Signed(0xB0) - 1),
          Bytes(Signed(0xF7) + 1),
          Bytes(Signed(0xA1) - 1),
          Words(0xA0AF),
          Words(0xFFF8),
          Bytes(' '),
          Words(0xA0),
          Words(0xFF),
          Words(6554),  // x * 6554 >> 16 is x / 10 for x < 100
          Words(10),
          Words('(' | '0' << 8),
          Words('0' | '0' << 8),
          Words('0' | ')' << 8)};
}
static_assert(kGbkLeadLast == 0xFE && kGbkTrailLast == 0xFE);

QUWEI_AVX2_INLINE std::uint32_t Mask(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// As Sse2Bytes::Classify, for 32 bytes: `v` the block, `next` the block a byte further on.
QUWEI_AVX2_INLINE std::uint32_t Pairs32(__m256i v, __m256i next, const Avx2Constants& k) {
  const __m256i lead =
      _mm256_and_si256(_mm256_cmpgt_epi8(v, k.leadFirst), _mm256_cmpgt_epi8(k.allOnes, v));
  const __m256i trail = _mm256_or_si256(
      _mm256_and_si256(_mm256_cmpgt_epi8(next, k.belowTrails), _mm256_cmpgt_epi8(k.trailGap, next)),
      _mm256_cmpgt_epi8(k.allOnes, next));
  const __m256i crLf = _mm256_and_si256(_mm256_cmpeq_epi8(v, k.cr), _mm256_cmpeq_epi8(next, k.lf));
  return Mask(_mm256_or_si256(_mm256_and_si256(lead, trail), crLf));
}
QUWEI_AVX2_INLINE std::uint32_t InTable32(__m256i v, __m256i next, const Avx2Constants& k) {
  return Mask(_mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi8(v, k.aboveTableLead),
                                                _mm256_cmpgt_epi8(k.belowTableLead, v)),
                               _mm256_and_si256(_mm256_cmpgt_epi8(next, k.aboveTableTrail),
                                                _mm256_cmpgt_epi8(k.allOnes, next))));
}

// The records of the 16 characters of two bytes at `first`, each of 16 bytes: a character of the
// table its entry (its two bytes, "(", the zone's and the position's digits, ")") and a space; any
// other character a space first. What follows the space is for the records after it to write
// over. Worked out, not loaded from the 108 KiB table of pieces, whose loads, from the second-level
// cache and beyond, took longer than all the rest. `r[k]` holds the records of characters k and
// 8 + k, one in each 128-bit half; the bits returned, which are of the table: bit k for character
// k, bit 16 + k for character 8 + k (and bits 8-15 and 24-31 the same again).
QUWEI_AVX2_INLINE unsigned MakeRecords(const unsigned char* first, const Avx2Constants& k,
                                       __m256i r[8]) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
  // Which 16-bit words are characters of the table: the first byte B0 to F7, the second A1 to FE.
  const __m256i ok =
      _mm256_and_si256(_mm256_cmpgt_epi8(w, k.tableLow), _mm256_cmpgt_epi8(k.tableHigh, w));
  const __m256i table = _mm256_srai_epi16(_mm256_and_si256(ok, _mm256_slli_epi16(ok, 8)), 15);
  const unsigned found = Mask(_mm256_packs_epi16(table, table));
  const __m256i zone = _mm256_sub_epi16(_mm256_and_si256(w, k.lowByte), k.zoneBase);
  const __m256i position = _mm256_sub_epi16(_mm256_srli_epi16(w, 8), k.zoneBase);
  const __m256i zoneTens = _mm256_mulhi_epu16(zone, k.tenth);
  const __m256i positionTens = _mm256_mulhi_epu16(position, k.tenth);
  const __m256i zoneOnes = _mm256_sub_epi16(zone, _mm256_mullo_epi16(zoneTens, k.ten));
  const __m256i positionOnes = _mm256_sub_epi16(position, _mm256_mullo_epi16(positionTens, k.ten));
  // The entry's 16-bit words: the character (two spaces for one not of the table); "(" and the
  // zone's tens; the zone's ones and the position's tens; the position's ones and ")".
  const __m256i a = _mm256_blendv_epi8(k.spaces, w, table);
  const __m256i b = _mm256_or_si256(k.open, _mm256_slli_epi16(zoneTens, 8));
  const __m256i c =
      _mm256_or_si256(_mm256_or_si256(zoneOnes, _mm256_slli_epi16(positionTens, 8)), k.digits);
  const __m256i d = _mm256_or_si256(positionOnes, k.close);
  // Within each 128-bit half: the entries two by two, then each with eight spaces after it.
  const __m256i abLow = _mm256_unpacklo_epi16(a, b), abHigh = _mm256_unpackhi_epi16(a, b);
  const __m256i cdLow = _mm256_unpacklo_epi16(c, d), cdHigh = _mm256_unpackhi_epi16(c, d);
  const __m256i e01 = _mm256_unpacklo_epi32(abLow, cdLow);    // 0, 1 | 8, 9
  const __m256i e23 = _mm256_unpackhi_epi32(abLow, cdLow);    // 2, 3 | 10, 11
  const __m256i e45 = _mm256_unpacklo_epi32(abHigh, cdHigh);  // 4, 5 | 12, 13
  const __m256i e67 = _mm256_unpackhi_epi32(abHigh, cdHigh);  // 6, 7 | 14, 15
  r[0] = _mm256_unpacklo_epi64(e01, k.spaces);
  r[1] = _mm256_unpackhi_epi64(e01, k.spaces);
  r[2] = _mm256_unpacklo_epi64(e23, k.spaces);
  r[3] = _mm256_unpackhi_epi64(e23, k.spaces);
  r[4] = _mm256_unpacklo_epi64(e45, k.spaces);
  r[5] = _mm256_unpackhi_epi64(e45, k.spaces);
  r[6] = _mm256_unpacklo_epi64(e67, k.spaces);
  r[7] = _mm256_unpackhi_epi64(e67, k.spaces);
  return found;
}

// Where the records of 8 characters go, one after the other, for each byte of bits saying which
// of them are of the table (9 bytes) and which are not (1 byte): each one's offset from the first.
struct RecordPlaces {
  std::array<std::array<unsigned char, 8>, 256> at{};
};
constexpr RecordPlaces MakeRecordPlaces() {
  RecordPlaces places;
  for (unsigned v = 0; v < 256; ++v) {
    unsigned offset = 0;
    for (unsigned j = 0; j < 8; ++j) {
      places.at[v][j] = static_cast<unsigned char>(offset);
      offset += (v >> j & 1) != 0 ? kEntrySize + 1 : 1;
    }
  }
  return places;
}
alignas(64) constexpr RecordPlaces kRecordPlaces = MakeRecordPlaces();

QUWEI_AVX2_INLINE void Store16(char* at, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// Stores the 16 records one after the other at `at`, those of the characters that `found` marks
// as of the table 9 bytes apart, the others 1 byte. In order: each is stored whole over what the
// one before left beyond itself.
QUWEI_AVX2_INLINE void PutRecords(const __m256i r[8], unsigned found, char* at) {
  const unsigned low = found & 0xFF, high = found >> 16 & 0xFF;
  const std::array<unsigned char, 8>& lowAt = kRecordPlaces.at[low];
#pragma GCC unroll 8
  for (unsigned j = 0; j < 8; ++j) Store16(at + lowAt[j], _mm256_castsi256_si128(r[j]));
  at += 8 + kEntrySize * static_cast<unsigned>(std::popcount(low));
  const std::array<unsigned char, 8>& highAt = kRecordPlaces.at[high];
#pragma GCC unroll 8
  for (unsigned j = 0; j < 8; ++j) Store16(at + highAt[j], _mm256_extracti128_si256(r[j], 1));
}

// The bits of MakeRecords for the first `count` characters.
constexpr std::array<std::uint32_t, 17> MakeRunMasks() {
  std::array<std::uint32_t, 17> masks{};
  for (unsigned count = 0; count <= 16; ++count) {
    masks[count] = ((1u << std::min(count, 8u)) - 1) | ((1u << (std::max(count, 8u) - 8)) - 1)
                                                           << 16;
  }
  return masks;
}
constexpr std::array<std::uint32_t, 17> kRunMasks = MakeRunMasks();

// Composes the first `count` (1 to 16) of the characters of two bytes at `first` at `at`, and
// returns the byte after them. The records after theirs are stored too, one byte apart, for the
// characters after them to write over: up to 30 bytes beyond the byte returned.
QUWEI_AVX2_INLINE char* PutRun(const unsigned char* first, unsigned count, const Avx2Constants& k,
                               char* at) {
  __m256i r[8];
  const unsigned found = MakeRecords(first, k, r) & kRunMasks[count];
  PutRecords(r, found, at);
  return at + count + kEntrySize * static_cast<unsigned>(std::popcount(found));
}

QUWEI_AVX2 Composed ComposeAvx2(const unsigned char* p, std::size_t n, std::size_t from,
                                std::size_t stop, char* out) {
  const Avx2Constants k = MakeAvx2Constants();
  const EntryIndex& index = Index();
  const std::uint16_t* const half = index.half.data();
  const char* const pieces = index.pieces.data();
  char* at = out;
  std::size_t i = from;
  std::uint32_t carry = 0;  // whether the block's first byte is the second byte of a character
  // While 64 bytes more than the block remain before `stop`: they are at least 32 characters,
  // whose records (a space at least each) write over the 30 bytes at most that a block leaves
  // beyond its end. The blocks are 32 bytes apart whatever they hold, so that where the next one
  // lies never waits for this one's bytes.
  while (i + 96 <= stop) {
    const unsigned char* const block = p + i;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    // Bytes that could all be lead bytes are characters of two bytes from the first character
    // start: 16 of them, where the last one's second byte, after the block, could be one too.
    const bool leads = Mask(_mm256_and_si256(_mm256_cmpgt_epi8(v, k.leadFirst),
                                             _mm256_cmpgt_epi8(k.allOnes, v))) == 0xFFFFFFFFu;
    if (leads && (carry == 0 || IsGbkLead(block[32]))) {
      at = PutRun(block + carry, 16, k, at);
      i += 32;
      continue;
    }
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 1));
    const std::uint32_t pairs = Pairs32(v, next, k);
    // Where the characters of two bytes from the first character start would be, those that are
    // not: characters of one byte.
    const std::uint32_t every = carry != 0 ? 0xAAAAAAAAu : 0x55555555u;
    const std::uint32_t breaks = ~pairs & every;
    if (breaks == 0) {
      at = PutRun(block + carry, 16, k, at);
    } else {
      // One character of one byte (in prose mostly a line feed) with characters of two bytes
      // before it and after it to the block's end: two runs, the one byte the first run's last.
      const auto one = static_cast<unsigned>(std::countr_zero(breaks));
      const std::uint32_t after = one < 31 ? ~every & (~0u << (one + 1)) : 0;
      if ((~pairs & after) == 0) {
        at = PutRun(block + carry, (one - carry) / 2 + 1, k, at);
        if (one < 31) at = PutRun(block + one + 1, (31 - one) / 2 + (1 - carry), k, at);
        carry = 1 - carry;
      } else {
        const std::uint32_t inTable = InTable32(v, next, k);
        for (std::uint32_t starts = Starts32(pairs, carry); starts != 0; starts &= starts - 1) {
          const auto j = static_cast<unsigned>(std::countr_zero(starts));
          std::memcpy(at, pieces + 2 * static_cast<std::size_t>(half[KeyAt(block + j)]),
                      kPieceSize);
          at += 1 + kEntrySize * (inTable >> j & 1);
        }
      }
    }
    i += 32;
  }
  return ComposeRest(p, n, i + carry, stop, at);
}

QUWEI_AVX2 std::size_t SizeOfAvx2(const unsigned char* p, std::size_t n) {
  const Avx2Constants k = MakeAvx2Constants();
  std::size_t characters = 0, found = 0;
  std::size_t i = 0;
  std::uint32_t carry = 0;
  for (; i + 32 < n; i += 32) {  // the byte after the block is there to read
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
    const std::uint32_t starts = Starts32(Pairs32(v, next, k), carry);
    characters += static_cast<std::size_t>(std::popcount(starts));
    found += static_cast<std::size_t>(std::popcount(starts & InTable32(v, next, k)));
  }
  return SizeOfRest(p, n, i + carry, characters, found);
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
  }();
  return has;
}

#endif

// ---- The way chosen

ComposePath Best() {
#ifdef QUWEI_QUERY_AVX2
  if (HasAvx2()) return ComposePath::Avx2;
#endif
#ifdef QUWEI_QUERY_SSE2
  return ComposePath::Sse2;
#else
  return ComposePath::Portable;
#endif
}

std::atomic<int> g_path{-1};  // -1: none chosen, the best is taken

ComposePath Path() {
  const int path = g_path.load(std::memory_order_relaxed);
  if (path >= 0) return static_cast<ComposePath>(path);
  static const ComposePath best = Best();  // worked out once, by whichever thread asks first
  return best;
}

Composed ComposeWith(ComposePath path, const unsigned char* p, std::size_t n, std::size_t from,
                     std::size_t stop, char* out) {
  switch (path) {
#ifdef QUWEI_QUERY_AVX2
    case ComposePath::Avx2:
      return ComposeAvx2(p, n, from, stop, out);
#endif
#ifdef QUWEI_QUERY_SSE2
    case ComposePath::Sse2:
      return Compose<Sse2Bytes>(p, n, from, stop, out);
#endif
    default:
      return Compose<PortableBytes>(p, n, from, stop, out);
  }
}

std::size_t SizeWith(ComposePath path, const unsigned char* p, std::size_t n) {
  switch (path) {
#ifdef QUWEI_QUERY_AVX2
    case ComposePath::Avx2:
      return SizeOfAvx2(p, n);
#endif
#ifdef QUWEI_QUERY_SSE2
    case ComposePath::Sse2:
      return SizeOf<Sse2Bytes>(p, n);
#endif
    default:
      return SizeOf<PortableBytes>(p, n);
  }
}

}  // namespace

bool ComposePathAvailable(ComposePath path) {
  switch (path) {
    case ComposePath::Portable:
      return true;
    case ComposePath::Sse2:
#ifdef QUWEI_QUERY_SSE2
      return true;
#else
      return false;
#endif
    case ComposePath::Avx2:
#ifdef QUWEI_QUERY_AVX2
      return HasAvx2();
#else
      return false;
#endif
  }
  return false;
}

bool ChooseComposePath(ComposePath path) {
  if (!ComposePathAvailable(path)) return false;
  g_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

ComposePath ChosenComposePath() {
  return Path();
}

std::size_t CharacterSize(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return Walk(p, text.size(), at, at + 1) - at;
}

std::size_t ComposedSize(std::string_view input) {
  return SizeWith(Path(), reinterpret_cast<const unsigned char*>(input.data()), input.size());
}

std::size_t ComposeInto(std::string_view input, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  return static_cast<std::size_t>(ComposeWith(Path(), p, input.size(), 0, input.size(), out).out -
                                  out);
}

ComposedPart ComposeSome(std::string_view input, char* out, bool atEnd) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  if (atEnd || n == 0) return {n, ComposeInto(input, out)};
  // All characters but one that starts at the last byte, which may wait for the next piece.
  Composed done = ComposeWith(Path(), p, n, 0, n - 1, out);
  if (done.next == n - 1 && !IsGbkLead(p[n - 1]) && p[n - 1] != kCr) {
    *done.out++ = ' ';
    done.next = n;
  }
  return {done.next, static_cast<std::size_t>(done.out - out)};
}

GbkText ComposeResult(std::string_view input) {
  // A small text is composed into room for the most it can give, 9 bytes for every two bytes; a
  // large one is sized first, so that its result takes only the memory it needs.
  const ComposePath path = Path();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  constexpr std::size_t kOnePassLimit = 1 << 20;
  const std::size_t total =
      n <= kOnePassLimit ? (n + 1) / 2 * (kEntrySize + 1) : SizeWith(path, p, n);
  GbkText result = AllocateText(total);
  // Composed straight into the result's own memory, a piece at a time. A string grows only by
  // filling what it gains, so each piece's room is filled just before the composition writes
  // over it: the memory is then in the cache, and the filling costs little next to the fresh
  // pages themselves. A piece ends at a character start: its last character may take one byte of
  // the next.
  constexpr std::size_t kPiece = 8 << 10;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t stop = n - i > kPiece ? i + kPiece : n;
    const std::size_t before = result.size();
    // At most 9 bytes for every two bytes, rounded up, and never past the room reserved (the
    // size of the whole when it was counted), so the string never moves.
    result.resize(before + std::min(total - before, (stop - i + 1) / 2 * (kEntrySize + 1)));
    const Composed done = ComposeWith(path, p, n, i, stop, result.data() + before);
    result.resize(static_cast<std::size_t>(done.out - result.data()));
    i = done.next;
  }
  return result;
}

GbkText ComposeResultBySearch(std::string_view input) {
  const std::int32_t length = TextLength(input);
  GbkText result;
  std::int32_t i = 1;
  while (i <= length) {
    const auto size =
        static_cast<std::int32_t>(CharacterSize(input, static_cast<std::size_t>(i - 1)));
    const GbkText character = MidText(input, i, size);
    if (size == 2 && IsGbkLead(static_cast<unsigned char>(character[0]))) {
      const std::int32_t at = SearchText(kZoneCodeTable, character);
      result.append(MidText(kZoneCodeTable, at, kEntrySize));  // empty when not found (-1)
    }
    result.append(" ");  // JoinText(result, piece, " "), without the quadratic copy
    i += size;
  }
  return result;
}

}  // namespace quwei::lookup
