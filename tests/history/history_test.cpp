#include "history/history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "history/history_testing.h"
#include "history/journal.h"
#include "os/codepage.h"
#include "os/process.h"

namespace quwei {
namespace {

using testing::HistoryFolder;
using testing::MemoryFileSystem;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

std::string Block(std::string_view text) {
  return std::string(text) + "\r\n\r\n";
}

// --- SaveHistory on real files, in code page 936: the layout of the file ---

constexpr os::TextSystem kGbkSystem = os::TextSystem::kCodePage936;
constexpr std::size_t kB = 4096;
constexpr std::size_t kBig = kCopyBufferSize;

TEST(SaveHistory, TheFirstSaveCreatesTheFileWithOneBlock) {
  HistoryFolder folder;
  // 啊(1601) 阿(1602) in code page 936
  const std::string text = "\xB0\xA1(1601) \xB0\xA2(1602) ";
  SaveHistory(text, Utf8PathView(folder.directory()), kGbkSystem);
  EXPECT_EQ(ReadWholeFile(folder.history()), text + "\r\n\r\n");
}

TEST(SaveHistory, AnEmptyResultsBoxGivesOnlyTheLineEnds) {
  HistoryFolder folder;
  SaveHistory("", Utf8PathView(folder.directory()), kGbkSystem);
  EXPECT_EQ(ReadWholeFile(folder.history()), "\r\n\r\n");
}

TEST(SaveHistory, NewestBlockFirst) {
  HistoryFolder folder;
  SaveHistory("A", Utf8PathView(folder.directory()), kGbkSystem);
  SaveHistory("B", Utf8PathView(folder.directory()), kGbkSystem);
  SaveHistory("B", Utf8PathView(folder.directory()), kGbkSystem);
  SaveHistory("", Utf8PathView(folder.directory()), kGbkSystem);
  EXPECT_EQ(ReadWholeFile(folder.history()), "\r\n\r\nB\r\n\r\nB\r\n\r\nA\r\n\r\n");
}

class SaveInFrontTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SaveInFrontTest, KeepsEveryOldByte) {
  HistoryFolder folder;
  const std::string old = NonTextBytes(GetParam(), 11);
  WriteWholeFile(folder.history(), old);
  SaveHistory("\xB0\xA1(1601) ", Utf8PathView(folder.directory()), kGbkSystem);
  EXPECT_TRUE(ReadWholeFile(folder.history()) == Block("\xB0\xA1(1601) ") + old);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SaveInFrontTest,
                         ::testing::Values(0, 1, kB - 1, kB, kB + 1, 2 * kB + 808, kBig - 1, kBig,
                                           kBig + 1, 3 * kBig + 808));

TEST(SaveHistory, AFolderNamedLikeTheFileStopsNothingButTheSave) {
  HistoryFolder folder;
  std::filesystem::create_directory(folder.history());
  const HistoryOutcome outcome = SaveHistory("A", Utf8PathView(folder.directory()));
  EXPECT_EQ(outcome.error, FailureReason::kNotAFile);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder.directory())).str());
  EXPECT_EQ(ViewHistory(Utf8PathView(folder.directory())).error, FailureReason::kNotAFile);
  EXPECT_TRUE(std::filesystem::is_directory(folder.history()));
  EXPECT_TRUE(std::filesystem::is_empty(folder.history()));
  EXPECT_FALSE(std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str()));
}

// The folder was moved (or renamed, or deleted) while the program ran: it is not made again, and
// the history that moved with it is not touched.
TEST(SaveHistory, AMovedFolderIsNotMadeAgain) {
  HistoryFolder folder;
  const std::filesystem::path program = folder.path() / "program";
  std::filesystem::create_directory(program);
  const std::string directory = folder.directory() + os::PathSeparator() + "program";
  ASSERT_TRUE(SaveHistory("A", Utf8PathView(directory), kGbkSystem).ok());
  std::filesystem::rename(program, folder.path() / "moved");

  const HistoryOutcome outcome = SaveHistory("B", Utf8PathView(directory), kGbkSystem);
  EXPECT_EQ(outcome.error, FailureReason::kFolderMissing);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(directory)).str());
  EXPECT_FALSE(std::filesystem::exists(program));
  EXPECT_EQ(ReadWholeFile(folder.path() / "moved" / "allbak.txt"), "A\r\n\r\n");
  // The view says the same: the history is not missing, its folder is.
  const HistoryOutcome view = ViewHistory(Utf8PathView(directory));
  EXPECT_EQ(view.error, FailureReason::kFolderMissing);
  EXPECT_EQ(view.path.str(), HistoryPath(Utf8PathView(directory)).str());
  EXPECT_FALSE(std::filesystem::exists(program));
  std::filesystem::create_directory(program);
  EXPECT_EQ(ViewHistory(Utf8PathView(directory)).error, FailureReason::kNoHistory);
}

// What stands at the journal's name and is no journal is taken away, never followed into; what
// cannot be taken away stops the save, which says so. The history is the old one or has the block.
TEST(SaveHistory, AJournalNameTakenByAFolder) {
  for (const bool withAFile : {false, true}) {
    SCOPED_TRACE(withAFile ? "a folder with a file in it" : "an empty folder");
    HistoryFolder folder;
    WriteWholeFile(folder.history(), "old\r\n\r\n");
    const std::filesystem::path journal = JournalPath(Utf8PathView(folder.directory())).str();
    std::filesystem::create_directory(journal);
    if (withAFile) WriteWholeFile(journal / "kept", "x");

    const HistoryOutcome outcome = SaveHistory("new", Utf8PathView(folder.directory()), kGbkSystem);
    if (withAFile) {
      EXPECT_EQ(outcome.error, FailureReason::kJournalBlocked);
      EXPECT_EQ(outcome.path.str(), JournalPath(Utf8PathView(folder.directory())).str());
      EXPECT_EQ(ReadWholeFile(folder.history()), "old\r\n\r\n");
      EXPECT_EQ(ReadWholeFile(journal / "kept"), "x");
    } else {
      EXPECT_TRUE(outcome.ok());
      EXPECT_EQ(ReadWholeFile(folder.history()), "new\r\n\r\nold\r\n\r\n");
      EXPECT_FALSE(std::filesystem::exists(journal));
    }
  }
}

// After a save that was cut short, the user edits the history before the next save: the journal
// no longer belongs to the file, and the edit stays; the journal is kept under a name of its own.
TEST(SaveHistory, AJournalOfAHistoryEditedSinceIsKeptAsideAndTheEditStays) {
  const std::string old = "old\r\n\r\n";
  const std::vector<std::pair<const char*, std::string>> edits = {
      {"in place, same length", "OLD\r\n\r\n"},
      {"text added", old + "mine\r\n"},
      {"cut short", "ol"},
      {"a new file in its place", old},
  };
  for (const auto& [how, edited] : edits) {
    SCOPED_TRACE(how);
    HistoryFolder folder;
    WriteWholeFile(folder.history(), old);
    const std::string journal = testing::WholeJournal(folder.directory(), old, "new");
    ASSERT_FALSE(journal.empty());
    if (std::string_view(how).starts_with("a new file")) {
      // An editor that writes a new file and renames it over the old one.
      WriteWholeFile(folder.path() / "edited", edited);
      std::filesystem::rename(folder.path() / "edited", folder.history());
    } else {
      WriteWholeFile(folder.history(), edited);
    }
    const HistoryOutcome outcome =
        SaveHistory("next", Utf8PathView(folder.directory()), kGbkSystem);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(ReadWholeFile(folder.history()), "next\r\n\r\n" + edited);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str()));
    const std::string kept = JournalPath(Utf8PathView(folder.directory())).str() + ".kept-1";
    EXPECT_EQ(ReadWholeFile(kept), journal);
    // The user is to be told once, where it is: the next save finds nothing to tell.
    ASSERT_EQ(outcome.keptAside.size(), 1u);
    EXPECT_TRUE(outcome.keptAside[0].journal);
    EXPECT_EQ(outcome.keptAside[0].path.str(), kept);
    EXPECT_TRUE(
        SaveHistory("again", Utf8PathView(folder.directory()), kGbkSystem).keptAside.empty());
  }
}

// Another program holds the lock (here another open of the file, as another copy would): the
// save waits a while, then gives up and says so, leaving the history as it was.
TEST(SaveHistory, ALockHeldLongerThanTheWaitIsReported) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  os::SystemFile holder;
  ASSERT_TRUE(holder.Open(Utf8PathView(HistoryPath(Utf8PathView(folder.directory())).str()),
                          os::Opening::kUpdate));
  ASSERT_TRUE(holder.Lock());
  const auto start = std::chrono::steady_clock::now();
  const HistoryOutcome outcome = SaveHistory("new", Utf8PathView(folder.directory()), kGbkSystem);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.error, FailureReason::kLocked);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder.directory())).str());
  EXPECT_GE(waited, std::chrono::milliseconds(os::kLockWaitMilliseconds - 100));
  EXPECT_LT(waited, std::chrono::milliseconds(os::kLockWaitMilliseconds + 3000));
  holder.Close();
  EXPECT_EQ(ReadWholeFile(folder.history()), "old\r\n\r\n");
  EXPECT_TRUE(SaveHistory("new", Utf8PathView(folder.directory()), kGbkSystem).ok());
}

// --- The encoding: the exact bytes for each system and each kind of existing file ---

constexpr std::string_view kMark = "\xEF\xBB\xBF";
const std::string kA1Gbk = "\xB0\xA1(1601) ";       // 啊(1601) as the results box gives it
const std::string kA1Utf8 = "\xE5\x95\x8A(1601) ";  // the same in UTF-8
const std::string kA2GbkBlock = "\xB0\xA2(1602) \r\n\r\n";
const std::string kA2Utf8Block = "\xE9\x98\xBF(1602) \r\n\r\n";

struct EncodingCase {
  const char* name;
  os::TextSystem system;
  std::optional<std::string> old;  // none: no file yet
  std::string text;
  std::string expected;
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
  *out << c.name;
}

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, TheSavedBytes) {
  const EncodingCase& c = GetParam();
  HistoryFolder folder;
  if (c.old) WriteWholeFile(folder.history(), *c.old);
  SaveHistory(c.text, Utf8PathView(folder.directory()), c.system);
  EXPECT_EQ(ReadWholeFile(folder.history()), c.expected);
}

using enum os::TextSystem;
using namespace std::string_view_literals;
const std::string kAsciiBlock = "   \r\n\r\n";  // a query of letters: spaces only
INSTANTIATE_TEST_SUITE_P(
    Systems, EncodingTest,
    ::testing::Values(
        EncodingCase{"NewOn936", kCodePage936, {}, kA1Gbk, Block(kA1Gbk)},
        EncodingCase{"EmptyOn936", kCodePage936, "", kA1Gbk, Block(kA1Gbk)},
        EncodingCase{"NewOnPosix", kUtf8, {}, kA1Gbk, Block(kA1Utf8)},
        EncodingCase{
            "NewOnOtherWindows", kOtherCodePage, {}, kA1Gbk, std::string(kMark) + Block(kA1Utf8)},
        EncodingCase{"EmptyOnOtherWindows", kOtherCodePage, "", "",
                     std::string(kMark) + "\r\n\r\n"},
        EncodingCase{"GbkStaysGbkOnPosix", kUtf8, kA2GbkBlock, kA1Gbk, Block(kA1Gbk) + kA2GbkBlock},
        EncodingCase{"Utf8StaysUtf8OnPosix", kUtf8, kA2Utf8Block, kA1Gbk,
                     Block(kA1Utf8) + kA2Utf8Block},
        EncodingCase{"AMarkMeansUtf8On936", kCodePage936, std::string(kMark) + kA2Utf8Block, kA1Gbk,
                     std::string(kMark) + Block(kA1Utf8) + kA2Utf8Block},
        EncodingCase{"AMarkMeansUtf8OnPosix", kUtf8, std::string(kMark) + kA2Utf8Block, kA1Gbk,
                     std::string(kMark) + Block(kA1Utf8) + kA2Utf8Block},
        EncodingCase{"OnlyTheMark", kOtherCodePage, std::string(kMark), kA1Gbk,
                     std::string(kMark) + Block(kA1Utf8)},
        EncodingCase{"WithoutAMarkGbkOnOtherWindows", kOtherCodePage, kA2Utf8Block, kA1Gbk,
                     Block(kA1Gbk) + kA2Utf8Block},
        EncodingCase{"ValidUtf8IsGbkOn936", kCodePage936, kA2Utf8Block, kA1Gbk,
                     Block(kA1Gbk) + kA2Utf8Block},
        EncodingCase{"AsciiBlocksTellNothing", kUtf8, kAsciiBlock + kA2GbkBlock, kA1Gbk,
                     Block(kA1Gbk) + kAsciiBlock + kA2GbkBlock},
        EncodingCase{"TheFirstBlockDecides", kUtf8, kA2Utf8Block + kA2GbkBlock, kA1Gbk,
                     Block(kA1Utf8) + kA2Utf8Block + kA2GbkBlock},
        EncodingCase{"AllAsciiIsUtf8OnPosix", kUtf8, kAsciiBlock, kA1Gbk,
                     Block(kA1Utf8) + kAsciiBlock},
        EncodingCase{"HalfAMarkIsNone", kUtf8, "\xEF\xBB", kA1Gbk, Block(kA1Gbk) + "\xEF\xBB"},
        // A file saved by Notepad as "Unicode": the block goes in after the mark, in UTF-16.
        EncodingCase{"Utf16LittleEndianStaysSo", kCodePage936,
                     std::string("\xFF\xFE"
                                 "a\0"sv),
                     kA1Gbk,
                     std::string("\xFF\xFE"
                                 "\x4A\x55(\0"
                                 "1\0"
                                 "6\0"
                                 "0\0"
                                 "1\0)\0 \0"
                                 "\r\0\n\0\r\0\n\0"
                                 "a\0"sv)},
        EncodingCase{"Utf16BigEndianStaysSo", kUtf8, "\xFE\xFF", kA1Gbk,
                     std::string("\xFE\xFF"
                                 "\x55\x4A\0(\0"
                                 "1\0"
                                 "6\0"
                                 "0\0"
                                 "1\0)\0 "
                                 "\0\r\0\n\0\r\0\n"sv)},
        EncodingCase{"Utf16OnOtherWindows", kOtherCodePage, "\xFF\xFE", "",
                     std::string("\xFF\xFE"
                                 "\r\0\n\0\r\0\n\0"sv)},
        EncodingCase{"PiecesThatAreNoCharacterAsTheBoxShowsThem",
                     kUtf8,
                     {},
                     "\x80\xB0",
                     "\xE2\x82\xAC?\r\n\r\n"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

TEST(EncodeBlock, Utf8IsWhatTheResultsBoxShowsForEveryPair) {
  // Every lead byte with every trail byte, and each byte alone at the end.
  std::string text;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x01; trail <= 0xFF; ++trail) {
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
    }
  }
  for (int b = 0x01; b <= 0xFF; ++b) text += std::string(1, 'a') + static_cast<char>(b);
  EXPECT_EQ(EncodeBlock(text, HistoryEncoding::kUtf8),
            os::Utf8FromUtf16(os::Utf16FromGbk(text)) + "\r\n\r\n");
  EXPECT_EQ(EncodeBlock(text, HistoryEncoding::kGbk), text + "\r\n\r\n");
}

TEST(ChooseEncoding, ASequenceCutByTheHeadIsNotCutByTheFile) {
  // A first block longer than what is read, ending in the first two bytes of 啊.
  const std::string head = std::string(kCopyBufferSize - 2, 'a') + "\xE5\x95";
  EXPECT_EQ(ChooseEncoding(head, false, kUtf8), HistoryEncoding::kUtf8);
  EXPECT_EQ(ChooseEncoding(head, true, kUtf8), HistoryEncoding::kGbk);
}

// --- Saves that stop, fail or lose their writes: always the old history or the new ---

constexpr std::string_view kDirectory = "program";
const std::string kHistory = HistoryPath(Utf8PathView(kDirectory)).str();
const std::string kJournal = JournalPath(Utf8PathView(kDirectory)).str();

// The history as it is before a save, and what that save of `text` makes of it.
struct Scenario {
  const char* name;
  os::TextSystem system;
  std::optional<std::string> old;
  std::string text;
  bool folderReadOnly = false;  // the history can be written, its folder not
};

// Where the save of `s` puts its journal: beside the history, or in the user's state folder.
std::string JournalOf(const Scenario& s) {
  return s.folderReadOnly ? MemoryFileSystem().stateFolder + os::PathSeparator() +
                                StateJournalName(Utf8PathView(kHistory))
                          : kJournal;
}

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

std::string Saved(const Scenario& s, std::string_view text, const std::string& content) {
  if (s.system == kOtherCodePage) {
    return std::string(kMark) + EncodeBlock(text, HistoryEncoding::kUtf8) +
           content.substr(content.starts_with(kMark) ? kMark.size() : 0);
  }
  return EncodeBlock(text, HistoryEncoding::kGbk) + content;
}

MemoryFileSystem Before(const Scenario& s) {
  MemoryFileSystem files;
  if (s.old) files.Put(kHistory, *s.old);
  if (s.folderReadOnly) files.readOnlyFolders = {std::string(kDirectory)};
  return files;
}

// After whatever befell the save of s.text, the next save of "next" must find the old history or
// the new one, whole, and put its block in front; no journal may remain.
void ExpectNextSaveFindsOldOrNew(MemoryFileSystem& files, const Scenario& s) {
  const std::string old = s.old.value_or("");
  const std::string fresh = Saved(s, s.text, old);
  SaveHistory(files, "next", Utf8PathView(kDirectory), s.system);
  const std::optional<std::string> now = files.Get(kHistory);
  ASSERT_TRUE(now.has_value());
  EXPECT_TRUE(*now == Saved(s, "next", old) || *now == Saved(s, "next", fresh))
      << now->size() << " bytes, old " << old.size() << ", new " << fresh.size();
  EXPECT_FALSE(files.Get(JournalOf(s)).has_value());
  EXPECT_FALSE(files.Get(JournalOf(s) + ".kept-1").has_value()) << "a journal of its own history";
}

// The number of operations of a save that nothing disturbs.
int OperationsOfASave(const Scenario& s) {
  MemoryFileSystem files = Before(s);
  SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
  EXPECT_EQ(files.Get(kHistory), Saved(s, s.text, s.old.value_or("")));
  EXPECT_FALSE(files.Get(JournalOf(s)).has_value());
  return files.operations;
}

class InterruptedSaveTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(InterruptedSaveTest, StoppedForGoodAtEveryOperation) {
  const Scenario& s = GetParam();
  const int operations = OperationsOfASave(s);
  bool redone = false, discarded = false;
  std::mt19937 random(20261219);
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE(::testing::Message() << "stopped at operation " << k << " of " << operations);
    MemoryFileSystem files = Before(s);
    files.stopAt = k;
    SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
    MemoryFileSystem after = files.Restarted();
    const bool journal = after.Get(JournalOf(s)).has_value();
    const std::optional<std::string> left = after.Get(kHistory);
    EXPECT_TRUE(RecoverHistory(after, Utf8PathView(kDirectory)).ok());
    const std::string fresh = Saved(s, s.text, s.old.value_or(""));
    if (journal && left != fresh && after.Get(kHistory) == fresh) redone = true;
    if (journal && after.Get(kHistory) != fresh) discarded = true;
    // What the recovery took away stays away, and its history whole, after a power cut.
    const MemoryFileSystem cut = after.PowerCut(random);
    EXPECT_FALSE(cut.Get(JournalOf(s)).has_value());
    EXPECT_TRUE(cut.Get(kHistory) == after.Get(kHistory));
    ExpectNextSaveFindsOldOrNew(after, s);
  }
  EXPECT_TRUE(redone) << "no stop left a journal to redo";
  EXPECT_TRUE(discarded) << "no stop left a journal to discard";
}

TEST_P(InterruptedSaveTest, PowerCutAtEveryOperationAndDuringTheRecovery) {
  const Scenario& s = GetParam();
  const int operations = OperationsOfASave(s);
  std::mt19937 random(20261218);
  for (int k = 1; k <= operations; ++k) {
    for (int seed = 0; seed < 12; ++seed) {
      SCOPED_TRACE(::testing::Message() << "power cut at operation " << k << ", seed " << seed);
      MemoryFileSystem files = Before(s);
      files.stopAt = k;
      SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
      MemoryFileSystem cut = files.PowerCut(random);
      // The recovery, too, may be cut short by the power.
      cut.stopAt = 1 + static_cast<int>(random() % 40);
      RecoverHistory(cut, Utf8PathView(kDirectory));
      MemoryFileSystem again = cut.PowerCut(random);
      ExpectNextSaveFindsOldOrNew(again, s);
    }
  }
}

TEST_P(InterruptedSaveTest, AFaultThatPassesAtAnyOperation) {
  const Scenario& s = GetParam();
  const int operations = OperationsOfASave(s);
  const std::string old = s.old.value_or("");
  const std::string fresh = Saved(s, s.text, old);
  for (const bool half : {false, true}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE(::testing::Message()
                   << "operation " << k << " of " << operations << (half ? ", half written" : ""));
      MemoryFileSystem files = Before(s);
      files.failAt = k;
      files.halfWrite = half;
      SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
      // Left half-done only with its journal; a failed overwrite is redone at once.
      if (!files.Get(JournalOf(s))) {
        const std::string now = files.Get(kHistory).value_or("");
        EXPECT_TRUE(now == old || now == fresh);
      }
      ExpectNextSaveFindsOldOrNew(files, s);
    }
  }
}

const std::string kLongUtf8 =
    std::string(kMark) + std::string(kCopyBufferSize + 5, 'x') + "\r\n\r\n";
INSTANTIATE_TEST_SUITE_P(
    Histories, InterruptedSaveTest,
    ::testing::Values(Scenario{"NoFileYet", kCodePage936, {}, "A"},
                      Scenario{"Gbk", kCodePage936, NonTextBytes(3 * kBig + 808, 3), kA1Gbk},
                      Scenario{"BlockLongerThanTheBuffer", kCodePage936, NonTextBytes(kBig / 2, 4),
                               NonTextBytes(2 * kBig, 5)},
                      Scenario{"Utf8AfterTheMark", kOtherCodePage, kLongUtf8, kA1Gbk},
                      Scenario{"FolderReadOnly", kCodePage936, NonTextBytes(kBig + 808, 6), kA1Gbk,
                               true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// A journal that is done with (its save went through, or failed with the history as it was)
// stays gone after a power cut: back, it would be redone over a history the user may have edited
// since. (After a recovery: InterruptedSaveTest.)
TEST(SaveHistory, AJournalDoneWithStaysGoneAfterAPowerCut) {
  const Scenario s{"", kCodePage936, NonTextBytes(kBig + 808, 16), kA1Gbk};
  const std::string fresh = Saved(s, s.text, *s.old);
  const int operations = OperationsOfASave(s);
  std::mt19937 random(20261219);
  // A save with no fault, or one that failed at its k-th operation and gave its journal up. (One
  // that a fault did not stop may have failed to sync the folder; a recovery's check covers it.)
  for (int k = 0; k <= operations; ++k) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << k << " of " << operations);
    MemoryFileSystem files = Before(s);
    files.failAt = k;
    const bool saved = SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system).ok();
    if ((saved && k > 0) || files.Get(kJournal)) continue;
    for (int cut = 0; cut < 8; ++cut) {
      const MemoryFileSystem after = files.PowerCut(random);
      EXPECT_FALSE(after.Get(kJournal).has_value()) << "power cut " << cut;
      EXPECT_TRUE(after.Get(kHistory) == (saved ? fresh : *s.old)) << "power cut " << cut;
    }
  }
}

TEST(SaveHistory, AFullDiskLeavesTheOldHistoryAndNoJournal) {
  const Scenario s{"", kCodePage936, NonTextBytes(3 * kBig + 808, 9), NonTextBytes(100, 10)};
  const std::int64_t block = static_cast<std::int64_t>(s.text.size() + kHistoryBlockEnd.size());
  const std::int64_t journal = static_cast<std::int64_t>(s.old->size()) + block + 80;
  // Room for the journal and for the history's new bytes beside it.
  const std::int64_t needed = journal + block;
  for (const std::int64_t room : {std::int64_t{0}, std::int64_t{1}, block, journal / 2, journal - 1,
                                  journal, needed - 1, needed, needed + 4096}) {
    SCOPED_TRACE(::testing::Message() << room << " bytes free");
    MemoryFileSystem files = Before(s);
    files.capacity = static_cast<std::int64_t>(s.old->size()) + room;
    const HistoryOutcome outcome = SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
    EXPECT_TRUE(files.Get(kHistory) == (room < needed ? *s.old : Saved(s, s.text, *s.old)));
    EXPECT_EQ(outcome.error, room < needed ? FailureReason::kDiskFull : FailureReason::kNone);
    EXPECT_EQ(outcome.path.str(), room < needed ? kHistory : "");
    EXPECT_FALSE(files.Get(kJournal).has_value());
    // Known before anything was written: what the save needs, and what there is.
    EXPECT_EQ(outcome.needed, room < needed ? needed : -1);
    EXPECT_EQ(outcome.available, room < needed ? room : -1);
  }
}

// A save stopped at any step, then the disk filled to its last byte, then the recovery that
// 查看历史 runs first: the history reads as the old one or as the finished save, never grown by
// zeros, whether the file system reserves the room for the new length in one step or cannot
// (then zeros are written piece by piece, and a stop can fall among them).
TEST(RecoverHistory, AFullDiskAfterASaveStoppedAnywhereLeavesTheOldOrTheNew) {
  const Scenario s{"", kCodePage936, NonTextBytes(2 * kBig + 808, 18), NonTextBytes(2 * kBig, 19)};
  const std::string fresh = Saved(s, s.text, *s.old);
  for (const bool reserves : {true, false}) {
    MemoryFileSystem whole = Before(s);
    whole.reserves = reserves;
    SaveHistory(whole, s.text, Utf8PathView(kDirectory), s.system);
    ASSERT_TRUE(whole.Get(kHistory) == fresh);
    for (int k = 1; k <= whole.operations; ++k) {
      SCOPED_TRACE(::testing::Message()
                   << (reserves ? "reserving" : "writing zeros") << ", stopped at operation " << k);
      MemoryFileSystem files = Before(s);
      files.reserves = reserves;
      files.stopAt = k;
      SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
      MemoryFileSystem after = files.Restarted();
      after.capacity = after.Used();
      RecoverHistory(after, Utf8PathView(kDirectory));
      const std::optional<std::string> now = after.Get(kHistory);
      ASSERT_TRUE(now.has_value());
      EXPECT_TRUE(*now == *s.old || *now == fresh) << now->size() << " bytes";
      after.capacity = -1;
      ExpectNextSaveFindsOldOrNew(after, s);
    }
  }
}

// A sound journal, and a disk too full for the history's new length: the recovery fails and says
// so, and the history keeps its old bytes and length (no zeros); once there is room it is redone.
TEST(RecoverHistory, AFullDiskLeavesTheHistoryByteForByteUntilThereIsRoom) {
  const Scenario s{"", kCodePage936, NonTextBytes(2 * kBig + 808, 14), NonTextBytes(9000, 15)};
  const std::size_t whole = s.old->size() + s.text.size() + 4 + 80;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 1000) << "no stop left a whole journal and the old history";
    MemoryFileSystem files = Before(s);
    files.stopAt = k;
    SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
    if (!testing::IsWholeJournal(files.Get(kJournal).value_or(""), whole) ||
        files.Get(kHistory) != *s.old) {
      continue;
    }
    MemoryFileSystem after = files.Restarted();
    after.capacity = static_cast<std::int64_t>(s.old->size() + whole + 4096);
    const HistoryOutcome outcome = RecoverHistory(after, Utf8PathView(kDirectory));
    EXPECT_EQ(outcome.error, FailureReason::kDiskFull);
    EXPECT_EQ(outcome.path.str(), kHistory);
    EXPECT_TRUE(after.Get(kHistory) == *s.old);
    EXPECT_TRUE(after.Get(kJournal).has_value());
    const HistoryOutcome save = SaveHistory(after, "next", Utf8PathView(kDirectory), s.system);
    EXPECT_EQ(save.error, FailureReason::kDiskFull);
    EXPECT_TRUE(after.Get(kHistory) == *s.old);
    after.capacity = -1;
    EXPECT_TRUE(RecoverHistory(after, Utf8PathView(kDirectory)).ok());
    EXPECT_TRUE(after.Get(kHistory) == Saved(s, s.text, *s.old));
    EXPECT_FALSE(after.Get(kJournal).has_value());
    break;
  }
}

// A journal of the first format (left by an older version) tells only the new content: it is
// redone where the history has the new length (the old save had made room, and may have begun to
// overwrite), and kept aside otherwise.
TEST(SaveHistory, AJournalOfTheFirstFormatIsRedoneOnlyAtItsLength) {
  for (const bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "the history at the new length" : "the history at its old length");
    HistoryFolder folder;
    WriteWholeFile(folder.history(), "old\r\n\r\n");
    const std::string journal = testing::WholeJournal(folder.directory(), "old\r\n\r\n", "new");
    ASSERT_FALSE(journal.empty());
    const std::string content = journal.substr(0, journal.size() - 80);
    std::string first = content + "quwei\x1Aj1";
    for (int i = 0; i < 8; ++i) first += static_cast<char>(content.size() >> (8 * i) & 0xFF);
    first += journal.substr(journal.size() - 64, 8);  // the content's checksum
    WriteWholeFile(JournalPath(Utf8PathView(folder.directory())).str(), first);
    const std::string history = extended ? "old\r\n\r\n" + std::string(7, '\0') : "old\r\n\r\n";
    WriteWholeFile(folder.history(), history);

    EXPECT_TRUE(SaveHistory("next", Utf8PathView(folder.directory()), kGbkSystem).ok());
    EXPECT_EQ(ReadWholeFile(folder.history()), "next\r\n\r\n" + (extended ? content : history));
    EXPECT_FALSE(std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str()));
    EXPECT_EQ(
        std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str() + ".kept-1"),
        !extended);
  }
}

TEST(SaveHistory, AJournalLeftOnTheDiskIsRedoneFirst) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  const std::string journal = testing::WholeJournal(folder.directory(), "old\r\n\r\n", "new");
  ASSERT_FALSE(journal.empty());
  WriteWholeFile(JournalPath(Utf8PathView(folder.directory())).str(), journal);
  SaveHistory("next", Utf8PathView(folder.directory()), kGbkSystem);
  EXPECT_EQ(ReadWholeFile(folder.history()), "next\r\n\r\nnew\r\n\r\nold\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str()));
}

TEST(SaveHistory, AJournalWithABadTrailerIsDroppedOrKeptAside) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  std::string journal = testing::WholeJournal(folder.directory(), "old\r\n\r\n", "new");
  ASSERT_FALSE(journal.empty());
  // In the content, the content's checksum, the trailer's checksum; and in the magic value,
  // without which it is no journal known for the program's: that one is kept aside.
  for (const std::size_t byte :
       {std::size_t{0}, journal.size() - 64, journal.size() - 24, journal.size() - 80}) {
    SCOPED_TRACE(::testing::Message() << "byte " << byte << " changed");
    std::string bad = journal;
    bad[byte] ^= 1;
    WriteWholeFile(JournalPath(Utf8PathView(folder.directory())).str(), bad);
    os::SystemFileSystem files;
    const HistoryOutcome outcome = RecoverHistory(files, Utf8PathView(folder.directory()));
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(ReadWholeFile(folder.history()), "old\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(JournalPath(Utf8PathView(folder.directory())).str()));
    const std::string kept = JournalPath(Utf8PathView(folder.directory())).str() + ".not-ours-1";
    EXPECT_EQ(outcome.keptAside.size(), byte == journal.size() - 80 ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(kept), byte == journal.size() - 80);
  }
}

// A file at the journal's name that the program did not write is never deleted: it goes aside
// under a name of its own, and the save says where. The program's own journal, cut short before
// its trailer was written (or torn by a power cut), goes.
TEST(SaveHistory, AFileAtTheJournalsNameThatIsNoJournalIsKeptAside) {
  std::string trailer(80, '\0');
  trailer.replace(0, 8, "quwei\x1Aj2");
  struct Case {
    const char* what;
    std::string bytes;
    bool ours;
  };
  const Case cases[] = {
      {"a file of the user's", "my notes\r\n", false},
      {"another program's, of a journal's size", std::string(300, 'x'), false},
      {"the program's own, cut short", NonTextBytes(100, 20) + trailer, true},
      {"the program's own, torn by a power cut", std::string(64, '\0') + "quwei", true},
      {"an empty one", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.Put(kHistory, "old\r\n\r\n");
    files.Put(kJournal, c.bytes);
    const HistoryOutcome outcome =
        SaveHistory(files, "new", Utf8PathView(kDirectory), kCodePage936);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(files.Get(kHistory), "new\r\n\r\nold\r\n\r\n");
    EXPECT_FALSE(files.Get(kJournal).has_value());
    const std::string kept = kJournal + ".not-ours-1";
    if (c.ours) {
      EXPECT_FALSE(files.Get(kept).has_value());
      EXPECT_TRUE(outcome.keptAside.empty());
    } else {
      EXPECT_EQ(files.Get(kept), c.bytes);
      ASSERT_EQ(outcome.keptAside.size(), 1u);
      EXPECT_FALSE(outcome.keptAside[0].journal);
      EXPECT_EQ(outcome.keptAside[0].path.str(), kept);
    }
  }
}

TEST(RecoverHistory, WithNeitherFileThereNothingIsCreated) {
  MemoryFileSystem files;
  EXPECT_TRUE(RecoverHistory(files, Utf8PathView(kDirectory)).ok());
  EXPECT_FALSE(files.Get(kHistory).has_value());
  EXPECT_FALSE(files.Get(kJournal).has_value());
}

TEST(RecoverHistory, AJournalWithoutItsHistoryIsKeptAsideAndNoHistoryIsMade) {
  // A save that was stopped with its journal left; then the user deleted the history.
  const Scenario s{"", kCodePage936, "old\r\n\r\n", "new"};
  const int operations = OperationsOfASave(s);
  int sound = 0;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE(::testing::Message() << "stopped at " << k);
    MemoryFileSystem files = Before(s);
    files.stopAt = k;
    SaveHistory(files, s.text, Utf8PathView(kDirectory), s.system);
    if (!files.Get(kJournal)) continue;
    MemoryFileSystem after;
    after.Put(kJournal, *files.Get(kJournal));
    EXPECT_TRUE(RecoverHistory(after, Utf8PathView(kDirectory)).ok());
    EXPECT_FALSE(after.Get(kHistory).has_value());
    // The next save makes a history of its own block; a sound journal, which may hold the only
    // copy of the old history, is kept under a name of its own, one without its trailer dropped.
    EXPECT_TRUE(SaveHistory(after, "next", Utf8PathView(kDirectory), s.system).ok());
    EXPECT_EQ(after.Get(kHistory), "next\r\n\r\n");
    EXPECT_FALSE(after.Get(kJournal).has_value());
    if (const std::optional<std::string> kept = after.Get(kJournal + ".kept-1")) {
      EXPECT_EQ(*kept, *files.Get(kJournal));
      ++sound;
    }
  }
  EXPECT_GT(sound, 0);
}

}  // namespace
}  // namespace quwei
