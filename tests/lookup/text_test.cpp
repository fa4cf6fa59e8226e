#include "lookup/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quwei::lookup {
namespace {

struct MidCase {
  std::string text;
  std::int32_t start, count;
  std::string expected;
};

TEST(MidText, CutsByBytesWithinTheText) {
  const MidCase cases[] = {
      {"abcdef", 1, 3, "abc"},
      {"abcdef", 4, 3, "def"},
      {"abcdef", 5, 10, "ef"},  // fewer than count remain
      {"abcdef", 6, 1, "f"},    // start at the last byte
      {"abcdef", 7, 1, ""},     // start > length
      {"abcdef", 0, 3, ""},     // start < 1
      {"abcdef", -5, 3, ""},
      {"abcdef", 2, 0, ""},  // count <= 0
      {"abcdef", 2, -1, ""},
      {"", 1, 1, ""},
      {"\xB0\xA1\xB0\xA2", 2, 2, "\xA1\xB0"},  // splits both characters
  };
  for (const MidCase& c : cases) {
    EXPECT_EQ(MidText(c.text, c.start, c.count), c.expected)
        << "MidText(\"" << c.text << "\", " << c.start << ", " << c.count << ")";
  }
}

struct SearchCase {
  const char* what;
  std::string haystack, needle;
  std::int32_t expected;
};

TEST(SearchText, FindsOnlyAtCharacterStartsOfTheHaystack) {
  const SearchCase cases[] = {
      {"ascii", "hello", "ll", 3},
      {"first occurrence", "abab", "ab", 1},
      {"not there", "hello", "xy", -1},
      {"needle longer than haystack", "ab", "abc", -1},
      {"whole haystack", "abc", "abc", 1},
      {"empty haystack", "", "a", -1},
      {"two-byte character", "a\xB0\xA1z", "\xB0\xA1", 2},
      {"trail byte is no candidate", "\xB0\xA1\xA1\xB0", "\xA1\xA1", -1},
      {"needle across two characters", "\xB0\xA1\xB0\xA2", "\xA1\xB0", -1},
      {"needle across ascii and character", "(\xB0\xA1)", "(\xB0", 1},
      {"needle runs into the next character", "x\xB0\xA1\xB0\xA2", "\xB0\xA1\xB0", 2},
      {"lead byte at the last byte ends the search", "ab\xB0", "zz", -1},
      {"lead byte at the last byte is still a candidate", "ab\xB0", "\xB0", 3},
      {"single-byte needle at a lead byte", "a\xD0\xA1", "\xD0", 2},
      {"single-byte needle never at a trail byte", "\xB0\xD0", "\xD0", -1},
      {"bytes compared exactly", "ABC", "abc", -1},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(SearchText(c.haystack, c.needle), c.expected) << c.what;
  }
}

TEST(TextLengthAndJoinText, CountAndConcatenateBytes) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("\xB0\xA1"
                       "a"),
            3);
  EXPECT_EQ(JoinText({}), "");
  EXPECT_EQ(JoinText({"C:", "\\", "allbak.txt"}), "C:\\allbak.txt");
  EXPECT_EQ(JoinText({"", "\xB0", "", "\xA1"}), "\xB0\xA1");
}

// The fatal-error path is the application's; here a fake stands in for it and leaves by throwing.
struct OutOfMemory {
  std::size_t bytes;
};
[[noreturn]] void ThrowingHandler(std::size_t bytes) {
  throw OutOfMemory{bytes};
}

TEST(AllocateText, ReportsTheBytesAskedForWhenMemoryCannotBeHad) {
  SetOutOfMemoryHandler(ThrowingHandler);
  std::vector<std::size_t> sizes{GbkText().max_size() + 1};  // refused before any allocation
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer aborts on this request instead of failing it
  // Refused by the allocator: 2^62 bytes, or on a 32-bit build about 2 GiB, half of all it can
  // address.
  sizes.push_back(sizeof(std::size_t) >= 8 ? static_cast<std::size_t>(std::uint64_t{1} << 62)
                                           : GbkText().max_size());
#endif
  for (std::size_t bytes : sizes) {
    try {
      AllocateText(bytes);
      ADD_FAILURE() << "allocation of " << bytes << " bytes succeeded";
    } catch (const OutOfMemory& e) {
      EXPECT_EQ(e.bytes, bytes);
    }
  }
  EXPECT_GE(AllocateText(100).capacity(), 100u);
  SetOutOfMemoryHandler(nullptr);
}

}  // namespace
}  // namespace quwei::lookup
