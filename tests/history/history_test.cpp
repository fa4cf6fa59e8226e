#include "history/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_testing.h"

namespace quwei {
namespace {

using testing::MemoryFile;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

std::string Block(std::string_view text) {
  return std::string(text) + "\r\n\r\n";
}

// --- InsertBytes: the bytes after an insertion, for lengths around the buffer's size ---

struct InsertCase {
  std::size_t buffer;
  std::size_t oldLength;
  std::size_t at;
  std::size_t inserted;
};

class InsertBytesTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertBytesTest, OldBytesMoveBackBehindTheNewOnes) {
  const InsertCase c = GetParam();
  const std::string old = NonTextBytes(c.oldLength, 7);
  const std::string bytes = NonTextBytes(c.inserted, 8);
  MemoryFile file(old);
  file.position_ = static_cast<std::int64_t>(c.at);
  std::vector<char> buffer(c.buffer);

  ASSERT_TRUE(InsertBytes(file, bytes, buffer));

  const std::string expected = old.substr(0, c.at) + bytes + old.substr(c.at);
  EXPECT_TRUE(file.bytes_ == expected)
      << "first difference at byte "
      << std::mismatch(expected.begin(), expected.end(), file.bytes_.begin(), file.bytes_.end())
                 .first -
             expected.begin();
  EXPECT_EQ(file.position_, static_cast<std::int64_t>(c.at + c.inserted));
  EXPECT_EQ(file.flushes_, c.inserted > 0 ? 1 : 0);
}

constexpr std::size_t kB = 4096;
constexpr std::size_t kBig = kMoveBufferSize;
INSTANTIATE_TEST_SUITE_P(
    Lengths, InsertBytesTest,
    ::testing::Values(InsertCase{kB, 0, 0, 4}, InsertCase{kB, 1, 0, 4},
                      InsertCase{kB, kB - 1, 0, 4}, InsertCase{kB, kB, 0, 4},
                      InsertCase{kB, kB + 1, 0, 4}, InsertCase{kB, 2 * kB + 808, 0, 4},
                      InsertCase{kB, 2 * kB + 808, 0, 0},  // nothing to insert: nothing changes
                      InsertCase{kB, 2 * kB + 808, 0, kB + 5},  // a block longer than the buffer
                      InsertCase{kB, 3 * kB, 0,
                                 3 * kB},  // ... as long as a whole piece several times
                      InsertCase{kB, 2 * kB + 808, 5000, 17},  // not at the start
                      InsertCase{kB, 100, 100, 17},            // at the end
                      InsertCase{kBig, kBig - 1, 0, 4}, InsertCase{kBig, kBig, 0, 4},
                      InsertCase{kBig, kBig + 1, 0, 4}, InsertCase{kBig, 2 * kBig + 808, 0, 40}));

TEST(InsertBytes, PastTheEndTheGapIsZeros) {
  MemoryFile file("ab");
  file.position_ = 4;
  ASSERT_TRUE(InsertBytes(file, "xy"));
  EXPECT_EQ(file.bytes_, std::string("ab\0\0xy", 6));
}

// --- Faults part-way through: the old bytes survive, the file is closed ---

struct FaultCase {
  std::size_t oldLength;
  std::size_t textLength;
};

// Runs `run` on a fresh file once without a fault to count its operations, then once for every
// k with the k-th operation failing, once with writes failing half-way, and calls `check`.
template <typename Run, typename Check>
void ForEveryFault(const std::string& old, Run run, Check check) {
  MemoryFile clean(old);
  run(clean);
  const int operations = clean.operations_;
  ASSERT_GT(operations, 4);
  for (const bool half : {false, true}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE(::testing::Message()
                   << "operation " << k << " of " << operations << (half ? ", half written" : ""));
      MemoryFile file(old);
      file.failAt_ = k;
      file.halfWrite_ = half;
      run(file);
      check(file, k == operations);
    }
  }
}

class SaveFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaultTest, AFailedOperationLeavesTheOldBytes) {
  const std::string old = NonTextBytes(GetParam().oldLength, 3);
  const std::string text = NonTextBytes(GetParam().textLength, 4);
  const std::string saved = Block(text) + old;
  ForEveryFault(
      old, [&](MemoryFile& file) { SaveHistoryBlock(file, text); },
      [&](const MemoryFile& file, bool closeFailed) {
        EXPECT_TRUE(file.closed_);
        // A failed close comes after the flush: the save is complete.
        if (closeFailed) {
          EXPECT_TRUE(file.bytes_ == saved);
        } else {
          EXPECT_EQ(file.bytes_.size(), old.size());
          EXPECT_TRUE(file.bytes_ == old);
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Files, SaveFaultTest,
                         ::testing::Values(FaultCase{0, 10}, FaultCase{1, 0},
                                           FaultCase{3 * kBig + 808, 10},
                                           FaultCase{3 * kBig + 808, kBig + 3},
                                           FaultCase{kBig / 2, 2 * kBig}));

TEST(InsertBytes, AFailureGivesTheOldBytesAndTheOldPositionBack) {
  const std::string old = NonTextBytes(5 * kB + 300, 5);
  const std::string bytes = NonTextBytes(kB + 10, 6);
  std::vector<char> buffer(kB);
  ForEveryFault(
      old,
      [&](MemoryFile& file) {
        file.position_ = 1000;
        const bool inserted = InsertBytes(file, bytes, buffer);
        EXPECT_EQ(inserted, file.bytes_.size() == old.size() + bytes.size());
      },
      [&](const MemoryFile& file, bool) {
        EXPECT_TRUE(file.bytes_ == old);
        EXPECT_EQ(file.position_, 1000);
      });
}

TEST(InsertBytes, AFullDiskAtAnySizeLeavesTheOldBytes) {
  const std::string old = NonTextBytes(3 * kB + 808, 9);
  const std::string bytes = NonTextBytes(kB + 100, 10);
  std::vector<char> buffer(kB);
  for (std::size_t room = 0; room < bytes.size(); room += 97) {
    SCOPED_TRACE(::testing::Message() << room << " bytes free");
    MemoryFile file(old);
    file.capacity_ = static_cast<std::int64_t>(old.size() + room);
    EXPECT_FALSE(InsertBytes(file, bytes, buffer));
    EXPECT_TRUE(file.bytes_ == old);
    EXPECT_GE(file.lowestWrite_, static_cast<std::int64_t>(old.size()))
        << "an old byte was moved before the full disk showed";
    EXPECT_EQ(file.position_, 0);
  }
}

// --- SaveHistory on real files ---

TEST(SaveHistory, TheFirstSaveCreatesTheFileWithOneBlock) {
  ScratchFolder folder;
  // 啊(1601) 阿(1602) in code page 936
  const std::string text = "\xB0\xA1(1601) \xB0\xA2(1602) ";
  SaveHistory(text, folder.directory());
  EXPECT_EQ(ReadWholeFile(folder.history()), text + "\r\n\r\n");
}

TEST(SaveHistory, AnEmptyResultsBoxGivesOnlyTheLineEnds) {
  ScratchFolder folder;
  SaveHistory("", folder.directory());
  EXPECT_EQ(ReadWholeFile(folder.history()), "\r\n\r\n");
}

TEST(SaveHistory, NewestBlockFirst) {
  ScratchFolder folder;
  SaveHistory("A", folder.directory());
  SaveHistory("B", folder.directory());
  SaveHistory("B", folder.directory());
  SaveHistory("", folder.directory());
  EXPECT_EQ(ReadWholeFile(folder.history()), "\r\n\r\nB\r\n\r\nB\r\n\r\nA\r\n\r\n");
}

class SaveInFrontTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SaveInFrontTest, KeepsEveryOldByte) {
  ScratchFolder folder;
  const std::string old = NonTextBytes(GetParam(), 11);
  WriteWholeFile(folder.history(), old);
  SaveHistory("\xB0\xA1(1601) ", folder.directory());
  EXPECT_TRUE(ReadWholeFile(folder.history()) == Block("\xB0\xA1(1601) ") + old);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SaveInFrontTest,
                         ::testing::Values(0, 1, kB - 1, kB, kB + 1, 2 * kB + 808, kBig - 1, kBig,
                                           kBig + 1, 3 * kBig + 808));

TEST(SaveHistory, AFolderNamedLikeTheFileStopsNothingButTheSave) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.history());
  SaveHistory("A", folder.directory());
  EXPECT_TRUE(std::filesystem::is_directory(folder.history()));
  EXPECT_TRUE(std::filesystem::is_empty(folder.history()));
}

TEST(SaveHistory, AMissingProgramFolderIsNotCreated) {
  ScratchFolder folder;
  SaveHistory("A", (folder.path() / "gone").string());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone"));
}

}  // namespace
}  // namespace quwei
