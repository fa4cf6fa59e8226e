// The journal's checksum on its own. Its values stand in every journal's trailer and in the names
// of the journals in the state folder, so they may never change; and a stream fed in pieces must
// sum as the same bytes fed at once, whatever the pieces.
#include "history/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "history/history_testing.h"

namespace quwei::history {
namespace {

using testing::NonTextBytes;

std::uint64_t Sum(std::string_view bytes) {
  return SumOf(bytes.data(), bytes.size());
}

// Byte i is i * 7 + 1: a stream anyone can make again.
std::string Counting(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

TEST(Checksum, TheValuesThatJournalsOnTheDiskHold) {
  struct Case {
    std::size_t size;
    std::uint64_t value;
  };
  // From 32 bytes on, unless 4 to 7 bytes are left after the last whole 8-byte word, the value is
  // xxHash64's with seed 0 (as the reference implementation, libxxhash 0.8.1, gives it for these
  // streams). Shorter streams, and those tails, are summed in a way of their own.
  const Case xxHash64[] = {
      {32, 0x5a0756fbe9ecd3d1u}, {33, 0xdc50cdc37bb9c183u}, {35, 0x64593b59a48d806fu},
      {40, 0x7899cacb89a78430u}, {64, 0x90083da9cdb9d795u}, {67, 0x5e1daed04f327bf4u},
  };
  const Case own[] = {
      {0, 0x3fdf455f9dcf1e62u}, {1, 0x27c5fe94be42a754u},  {7, 0xe206250088845e3au},
      {8, 0x59aed88ba8c3672eu}, {31, 0x0ce478b54198d63du}, {100, 0x094b1916c834863du},
  };
  for (const auto& cases : {std::span<const Case>(xxHash64), std::span<const Case>(own)}) {
    for (const Case& c : cases) EXPECT_EQ(Sum(Counting(c.size)), c.value) << c.size << " bytes";
  }
}

TEST(Checksum, PiecesOfAnySizeSumAsTheWholeStream) {
  const std::string bytes = NonTextBytes(300, 21);
  for (std::size_t piece = 1; piece <= 70; ++piece) {
    SCOPED_TRACE(::testing::Message() << "pieces of " << piece << " bytes");
    Checksum sum;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t size = std::min(piece, bytes.size() - at);
      sum.Add(bytes.data() + at, size);
      // Asking for the value takes nothing away from what is still to come.
      ASSERT_EQ(sum.Value(), Sum(std::string_view(bytes).substr(0, at + size))) << at + size;
    }
  }
  // Pieces of uneven sizes, empty ones included.
  Checksum sum;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t size = std::min(i * 5 % 37, bytes.size() - at);
    sum.Add(bytes.data() + at, size);
    at += size;
  }
  EXPECT_EQ(sum.Value(), Sum(bytes));
}

TEST(Checksum, EveryBitOfEveryByteCounts) {
  // Two stripes, a whole 8-byte word and three bytes: each way a byte can be summed.
  const std::string bytes = NonTextBytes(75, 22);
  const std::uint64_t whole = Sum(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = bytes;
      changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
      EXPECT_NE(Sum(changed), whole) << "byte " << i << ", bit " << bit;
    }
  }
  EXPECT_NE(Sum(bytes + '\0'), whole) << "a zero byte more";
}

}  // namespace
}  // namespace quwei::history
