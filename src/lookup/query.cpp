#include "lookup/query.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "lookup/zone_code_table.h"

namespace quwei {
namespace {

constexpr std::uint16_t kNotFound = 0xFFFF;  // table offsets stop at 54,143
static_assert(kZoneCodeTableSize < kNotFound);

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
    const std::string_view table = ZoneCodeTable;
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

inline unsigned PairKey(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) << 8 | p[1];
}

}  // namespace

std::size_t ComposedSize(std::string_view input) {
  const PieceIndex& index = Index();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t pairs = input.size() / 2;
  std::size_t found = 0;
  for (std::size_t i = 0; i < pairs; ++i) found += index.Found(PairKey(p + 2 * i));
  std::size_t size = pairs + found * kEntrySize;
  if (input.size() % 2 != 0) {
    size += 1 + (index.single[p[input.size() - 1]] != kNotFound ? kEntrySize : 0);
  }
  return size;
}

std::size_t ComposeInto(std::string_view input, char* out) {
  const PieceIndex& index = Index();
  const char* table = ZoneCodeTable.data();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t pairs = input.size() / 2;
  char* at = out;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint16_t offset = index.pair[PairKey(p + 2 * i)];
    if (offset != kNotFound) {
      std::memcpy(at, table + offset, kEntrySize);
      at += kEntrySize;
    }
    *at++ = ' ';
  }
  if (input.size() % 2 != 0) {
    const std::uint16_t offset = index.single[p[input.size() - 1]];
    if (offset != kNotFound) {
      std::memcpy(at, table + offset, kEntrySize);
      at += kEntrySize;
    }
    *at++ = ' ';
  }
  return static_cast<std::size_t>(at - out);
}

GbkText ComposeResult(std::string_view input) {
  const std::size_t size = ComposedSize(input);
  GbkText result = AllocateText(size);
  result.resize(size);
  ComposeInto(input, result.data());
  return result;
}

GbkText ComposeResultBySearch(std::string_view input) {
  const std::int32_t length = TextLength(input);
  GbkText result;
  for (std::int32_t i = 1; i <= length; i += 2) {
    const GbkText pair = MidText(input, i, 2);
    const std::int32_t at = SearchText(ZoneCodeTable, pair);
    const GbkText piece = MidText(ZoneCodeTable, at, kEntrySize);
    result.append(piece).append(" ");  // JoinText(result, piece, " "), without the quadratic copy
  }
  return result;
}

}  // namespace quwei
