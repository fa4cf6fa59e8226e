#include "lookup/query.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lookup/zone_code_table.h"

namespace quwei {
namespace {

// Where the index says "not in the table". Offset 1 is the second byte of the table's first
// character, never a candidate of the search and so never the start of a piece; its 8 bytes lie
// inside the table, which lets ComposeInto copy from it without asking first.
constexpr std::uint16_t kNotFound = 1;
static_assert(kZoneCodeTableSize < 0xFFFF);

// For every two-byte needle and every one-byte needle, the 0-based offset of the first candidate
// of the table at which SearchText would find it. Built in one walk over the candidates, with
// SearchText's own stepping, so the first hit recorded is the one the scan would return.
struct PieceIndex {
  std::array<std::uint16_t, 65536> pair;
  std::array<std::uint16_t, 256> single;
  std::array<std::uint64_t, 65536 / 64> pairFound;  // a bit per pair, for sizing the result

  PieceIndex() {
    pair.fill(kNotFound);
    single.fill(kNotFound);
    pairFound.fill(0);
    const std::string_view table = kZoneCodeTable;
    std::size_t k = 0;
    while (k < table.size()) {
      const auto first = static_cast<unsigned char>(table[k]);
      if (single[first] == kNotFound) single[first] = static_cast<std::uint16_t>(k);
      if (k + 2 <= table.size()) {
        const unsigned key = first << 8 | static_cast<unsigned char>(table[k + 1]);
        if (pair[key] == kNotFound) {
          pair[key] = static_cast<std::uint16_t>(k);
          pairFound[key >> 6] |= std::uint64_t{1} << (key & 63);
        }
      }
      k += first >= 0x80 ? 2 : 1;
    }
  }

  bool Found(unsigned key) const { return pairFound[key >> 6] >> (key & 63) & 1; }
};

const PieceIndex& Index() {
  static const PieceIndex index;
  return index;
}

inline std::uint64_t ToBigEndian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    v = v << 32 | v >> 32;
  }
  return v;
}

inline unsigned PairKey(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) << 8 | p[1];
}

// The piece for `offset` (if any) and its space, written at `at`; returns the byte after them.
inline char* PutPiece(char* at, const char* table, std::uint16_t offset) {
  if (offset != kNotFound) {
    std::memcpy(at, table + offset, kEntrySize);
    at += kEntrySize;
  }
  *at++ = ' ';
  return at;
}

}  // namespace

std::size_t ComposedSize(std::string_view input) {
  const PieceIndex& index = Index();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t pairs = input.size() / 2;
  std::size_t found[4] = {0, 0, 0, 0};  // four sums, so that the four lookups overlap
  std::size_t i = 0;
  for (; i + 4 <= pairs; i += 4) {
    std::uint64_t four;
    std::memcpy(&four, p + 2 * i, 8);
    four = ToBigEndian(four);
    found[0] += index.Found(static_cast<unsigned>(four >> 48 & 0xFFFF));
    found[1] += index.Found(static_cast<unsigned>(four >> 32 & 0xFFFF));
    found[2] += index.Found(static_cast<unsigned>(four >> 16 & 0xFFFF));
    found[3] += index.Found(static_cast<unsigned>(four & 0xFFFF));
  }
  for (; i < pairs; ++i) found[0] += index.Found(PairKey(p + 2 * i));
  std::size_t size = pairs + (found[0] + found[1] + found[2] + found[3]) * kEntrySize;
  if (input.size() % 2 != 0) {
    size += 1 + (index.single[p[input.size() - 1]] != kNotFound ? kEntrySize : 0);
  }
  return size;
}

std::size_t ComposeInto(std::string_view input, char* out) {
  const PieceIndex& index = Index();
  const char* table = kZoneCodeTable.data();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t pairs = input.size() / 2;
  char* at = out;
  // Four pairs at a time and without a branch on whether a pair is found: copy 8 bytes from the
  // index's offset always, move on by 8 only for a piece, and let the space (and the pairs after
  // it) overwrite the rest. The places of the four are worked out before any is written, so the
  // writes need not wait for one another. A pair may so write up to 8 bytes beyond its own
  // result; while 8 or more pairs follow the four, those bytes are still inside the result (every
  // pair adds at least its space). The last pairs go the careful way.
  const std::size_t unchecked = pairs > 8 ? (pairs - 8) & ~std::size_t{3} : 0;
  std::size_t i = 0;
  for (; i < unchecked; i += 4) {
    std::uint64_t four;  // four pairs, the first in the high bytes after the swap
    std::memcpy(&four, p + 2 * i, 8);
    four = ToBigEndian(four);
    const std::uint16_t o0 = index.pair[four >> 48 & 0xFFFF], o1 = index.pair[four >> 32 & 0xFFFF],
                        o2 = index.pair[four >> 16 & 0xFFFF], o3 = index.pair[four & 0xFFFF];
    const std::size_t a0 = o0 != kNotFound ? kEntrySize : 0, a1 = o1 != kNotFound ? kEntrySize : 0,
                      a2 = o2 != kNotFound ? kEntrySize : 0, a3 = o3 != kNotFound ? kEntrySize : 0;
    char* const p0 = at;
    char* const p1 = p0 + a0 + 1;
    char* const p2 = p1 + a1 + 1;
    char* const p3 = p2 + a2 + 1;
    std::memcpy(p0, table + o0, kEntrySize);
    p0[a0] = ' ';
    std::memcpy(p1, table + o1, kEntrySize);
    p1[a1] = ' ';
    std::memcpy(p2, table + o2, kEntrySize);
    p2[a2] = ' ';
    std::memcpy(p3, table + o3, kEntrySize);
    p3[a3] = ' ';
    at = p3 + a3 + 1;
  }
  for (; i < pairs; ++i) at = PutPiece(at, table, index.pair[PairKey(p + 2 * i)]);
  if (input.size() % 2 != 0) at = PutPiece(at, table, index.single[p[input.size() - 1]]);
  return static_cast<std::size_t>(at - out);
}

GbkText ComposeResult(std::string_view input) {
  // A small text is composed in one pass into room for the most it can give, 9 bytes a pair; a
  // large one is sized first, so that its result takes only the memory it needs.
  constexpr std::size_t kOnePassLimit = 1 << 20;
  const std::size_t room = input.size() <= kOnePassLimit ? (input.size() + 1) / 2 * (kEntrySize + 1)
                                                         : ComposedSize(input);
  GbkText result = AllocateText(room);
  // Composed in pieces into a buffer that stays in the cache and appended from there, so the
  // result's memory is written once, not zero-filled first and then written again.
  constexpr std::size_t kPiece = 8 << 10;  // input bytes per step; even, so pairs fall as in one
  char buffer[kPiece / 2 * (kEntrySize + 1)];
  while (!input.empty()) {
    const std::string_view piece = input.substr(0, kPiece);
    result.append(buffer, ComposeInto(piece, buffer));
    input.remove_prefix(piece.size());
  }
  return result;
}

GbkText ComposeResultBySearch(std::string_view input) {
  const std::int32_t length = TextLength(input);
  GbkText result;
  for (std::int32_t i = 1; i <= length; i += 2) {
    const GbkText pair = MidText(input, i, 2);
    const std::int32_t at = SearchText(kZoneCodeTable, pair);
    const GbkText piece = MidText(kZoneCodeTable, at, kEntrySize);
    result.append(piece).append(" ");  // JoinText(result, piece, " "), without the quadratic copy
  }
  return result;
}

}  // namespace quwei
