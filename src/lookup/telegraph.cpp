/*
 * Decodes packed number streams, compiled in from the included table, into arrays and sorted
 * vectors, and answers queries from those. VarintReader takes the numbers off a stream; the
 * constructors of Book, StandardList and Suggestions add up the differences they encode. Each
 * structure is a function-local static, built at the first query that needs it, once even when
 * threads race, and only read afterwards. The binary searches rely on sorted data: Book sorts its
 * overflow list itself, while the other two rely on the order of their streams.
 */
#include "lookup/telegraph.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace quwei::lookup {
namespace {

#include "lookup/telegraph_table.inc"

// The characters of the telegraph books are nearly all here (CJK Extension A and the Unified
// Ideographs), where a plain array answers; the few others are kept sorted.
constexpr char32_t kDenseFirst = 0x3400;
constexpr char32_t kDenseEnd = 0xA000;
constexpr int kCodes = 10000;
// Free to serve as a flag, because code + 1 is at most 10000 and so stays below 0x8000.
constexpr std::uint16_t kMoreCodes = 0x8000;

// Reads numbers of seven bits a byte, lowest group first, a set high bit meaning that another byte
// follows: 0xAC 0x02 gives 44 + (2 << 7) = 300. It points into the array, which must outlive it.
class VarintReader {
 public:
  template <std::size_t N>
  explicit VarintReader(const unsigned char (&data)[N]) : at_(data), end_(data + N) {}
  bool More() const { return at_ < end_; }
  std::uint32_t Next() {
    std::uint32_t value = 0;
    for (int shift = 0; at_ < end_; shift += 7) {
      const unsigned char b = *at_++;
      value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return value;
  }
  // Signs are folded into the lowest bit, so that small differences stay short either way: 0, 1,
  // 2, 3 stand for 0, -1, 1, -2.
  std::int32_t NextSigned() {
    const std::uint32_t z = Next();
    return (z & 1) ? -static_cast<std::int32_t>((z + 1) >> 1) : static_cast<std::int32_t>(z >> 1);
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
};

struct Sparse {
  char32_t character;
  std::uint16_t code;
  // Ordering by code within a character lets a search for {c, 0} land on the character's first
  // entry.
  friend bool operator<(const Sparse& a, const Sparse& b) {
    return a.character < b.character || (a.character == b.character && a.code < b.code);
  }
};

// One book: for every code its character (0 for none), and the codes of every character.
struct Book {
  std::array<char32_t, kCodes> characterOf{};
  // Code + 1, or 0; with kMoreCodes when `sparse` holds a second code.
  std::array<std::uint16_t, kDenseEnd - kDenseFirst> denseCode{};
  std::vector<Sparse> sparse;  // every other code, the second code of a character among them

  template <std::size_t N>
  explicit Book(const unsigned char (&stream)[N]) {
    VarintReader in(stream);
    int code = -1;
    char32_t c = 0;
    while (in.More()) {
      // The stream holds the gap less one, so codes strictly rise from -1 and none is written
      // twice. They must stay below kCodes, since they index characterOf directly.
      code += static_cast<int>(in.Next()) + 1;
      c = static_cast<char32_t>(static_cast<std::int32_t>(c) + in.NextSigned());
      characterOf[static_cast<std::size_t>(code)] = c;
      // The first, lowest code of a character takes the dense slot; a later one only sets the flag
      // and goes to `sparse`. Codes 41 and 7000 leave 42 | 0x8000 in the slot and 7000 in
      // `sparse`.
      if (c >= kDenseFirst && c < kDenseEnd && denseCode[c - kDenseFirst] == 0) {
        denseCode[c - kDenseFirst] = static_cast<std::uint16_t>(code + 1);
      } else {
        if (c >= kDenseFirst && c < kDenseEnd) denseCode[c - kDenseFirst] |= kMoreCodes;
        sparse.push_back({c, static_cast<std::uint16_t>(code)});
      }
    }
    std::sort(sparse.begin(), sparse.end());
  }

  TelegraphCodes CodesOf(char32_t c) const {
    TelegraphCodes out;
    if (c < kDenseFirst && (sparse.empty() || c < sparse.front().character)) return out;
    if (c >= kDenseFirst && c < kDenseEnd) {
      const std::uint16_t dense = denseCode[c - kDenseFirst];
      if (dense == 0) return out;
      out.code[0] = static_cast<std::uint16_t>((dense & ~kMoreCodes) - 1);
      out.count = 1;
      if (!(dense & kMoreCodes)) return out;
    }
    auto it = std::lower_bound(sparse.begin(), sparse.end(), Sparse{c, 0});
    // Stops at two, the room in `code`; a dense code found above already counts as one.
    for (; it != sparse.end() && it->character == c && out.count < 2; ++it) {
      out.code[static_cast<std::size_t>(out.count++)] = it->code;
    }
    if (out.count == 2 && out.code[1] < out.code[0]) std::swap(out.code[0], out.code[1]);
    return out;
  }
};

struct Books {
  Book mainland{kMainlandTelegraphStream};
  Book taiwan{kTaiwanTelegraphStream};
};

const Book& BookOf(TelegraphBook book) {
  static const Books books;
  return book == TelegraphBook::kMainland ? books.mainland : books.taiwan;
}

// Each number packs the step to the next character above a two-bit level: 79873 as the first gives
// 79873 >> 2 = U+4E00, level 1.
struct StandardList {
  std::vector<std::pair<char32_t, int>> levels;
  StandardList() {
    levels.reserve(kStandardListEntries);
    VarintReader in(kStandardListStream);
    char32_t c = 0;
    while (in.More()) {
      const std::uint32_t n = in.Next();
      c += n >> 2;
      levels.emplace_back(c, static_cast<int>(n & 3));
    }
  }
};

// Two numbers make a pair: the step from the previous traditional character, where 0 repeats it
// for another suggestion, then the signed distance to the simplified one. For 張 (U+5F35) and 张
// (U+5F20) that is -21, stored as 41.
struct Suggestions {
  std::vector<std::pair<char32_t, char32_t>> pairs;  // traditional, simplified; sorted
  Suggestions() {
    pairs.reserve(kSimplifiedSuggestionsEntries);
    VarintReader in(kSimplifiedSuggestionsStream);
    char32_t c = 0;
    while (in.More()) {
      c += in.Next();
      pairs.emplace_back(c, static_cast<char32_t>(static_cast<std::int32_t>(c) + in.NextSigned()));
    }
  }
};

}  // namespace

std::string_view UnihanVersion() {
  return kUnihanVersion;
}

TelegraphCodes TelegraphCodesOf(char32_t c, TelegraphBook book) {
  return BookOf(book).CodesOf(c);
}

std::optional<char32_t> CharacterOfTelegraphCode(int code, TelegraphBook book) {
  if (code < 0 || code >= kCodes) return std::nullopt;
  const char32_t c = BookOf(book).characterOf[static_cast<std::size_t>(code)];
  if (c == 0) return std::nullopt;
  return c;
}

int StandardListLevel(char32_t c) {
  static const StandardList list;
  const auto it = std::lower_bound(list.levels.begin(), list.levels.end(), std::pair{c, 0});
  return it != list.levels.end() && it->first == c ? it->second : 0;
}

SimplifiedSuggestions SimplifiedSuggestionsOf(char32_t c) {
  static const Suggestions suggestions;
  SimplifiedSuggestions out;
  auto it = std::lower_bound(suggestions.pairs.begin(), suggestions.pairs.end(),
                             std::pair<char32_t, char32_t>{c, 0});
  for (; it != suggestions.pairs.end() && it->first == c && out.count < 2; ++it) {
    out.character[static_cast<std::size_t>(out.count++)] = it->second;
  }
  return out;
}

// Taken from the table's constants, so no stream is decoded for it.
TelegraphTableCounts TelegraphTableSizes() {
  return {kMainlandTelegraphEntries, kTaiwanTelegraphEntries, kStandardListEntries,
          kSimplifiedSuggestionsEntries};
}

}  // namespace quwei::lookup
