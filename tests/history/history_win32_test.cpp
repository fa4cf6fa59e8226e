// The history file on Windows (run under Wine): paths, the read-only attribute, other programs
// holding the file open, and folder names in any script.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "history/history.h"
#include "history/history_testing.h"
#include "os/codepage.h"
#include "os/file.h"
#include "os/open_document.h"
#include "os/wide_path_win32.h"

namespace quwei {
namespace {

using testing::HistoryFolder;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Another program's lock let go of within the wait: the save, waiting in LockFileEx through a
// thread of its own, takes it, does its work, and lets go of it in its turn.
TEST(SaveHistory, ALockLetGoWithinTheWaitIsTakenAndLetGoAgain) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  const std::string path = HistoryPath(Utf8PathView(folder.directory())).str();
  // Sharing both reading and writing lets the save open the file beside this handle, so only the
  // lock taken below can hold it up.
  const HANDLE other =
      CreateFileW(os::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED whole = {};
  // Offset 0 with both halves of the length at MAXDWORD covers every byte the file has or could
  // grow to. UnlockFileEx must name the same offset and length, or it releases nothing.
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  std::thread letGo([&] {
    // The 300 ms give the main thread time to reach its lock request while the lock is still held,
    // and stay far below the five seconds a save waits.
    Sleep(300);
    OVERLAPPED at = {};
    UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(other);
  });
  const HistoryOutcome outcome =
      SaveHistory("new", Utf8PathView(folder.directory()), os::TextSystem::kCodePage936);
  // Joined before the first ASSERT that could return from the test: destroying a thread that is
  // still joinable ends the whole process.
  letGo.join();
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(ReadWholeFile(folder.history()), "new\r\n\r\nold\r\n\r\n");
  // A fresh handle asks for the lock the save has just used. Two seconds lies well under the
  // five-second wait, so a lock that came only after a long wait fails too.
  os::SystemFile next;
  ASSERT_TRUE(next.Open(Utf8PathView(path), os::Opening::kUpdate));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(next.Lock());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2))
      << "the save kept its lock";
}

TEST(HistoryPath, OneBackslashBetweenTheFolderAndTheName) {
  EXPECT_EQ(HistoryPath(Utf8PathView("C:\\quwei")).str(), "C:\\quwei\\allbak.txt");
  // A bare drive gets its backslash as well: "C:allbak.txt" would mean the current directory of
  // drive C, not its root.
  EXPECT_EQ(HistoryPath(Utf8PathView("C:")).str(), "C:\\allbak.txt");
}

TEST(JournalPath, BesideTheHistory) {
  EXPECT_EQ(JournalPath(Utf8PathView("C:\\quwei")).str(), "C:\\quwei\\allbak.txt.journal");
}

// The tests run on Chinese (zh_CN, 936), English (en_US, 1252) and Japanese (ja_JP, 932) systems;
// Wine takes the code page from the locale it was started in.
TEST(CurrentTextSystem, FollowsTheSystemsCodePage) {
  const char* lang = std::getenv("LANG");
  if (!lang) GTEST_SKIP() << "LANG is not set: the system's locale is unknown here";
  // Only the start of LANG is compared, so "zh_CN.UTF-8" and "zh_CN.GBK" both count as Chinese.
  EXPECT_EQ(os::CurrentTextSystem(), std::string_view(lang).starts_with("zh_CN")
                                         ? os::TextSystem::kCodePage936
                                         : os::TextSystem::kOtherCodePage)
      << "LANG=" << lang << ", code page " << GetACP();
}

// Runs under any code page: GBK where it is 936, else UTF-8 after a byte-order mark.
TEST(SaveHistory, ANewHistoryIsInTheSystemsEncoding) {
  HistoryFolder folder;
  // The text goes in as GBK whatever the code page: B0 A1 is 啊, U+554A, which is E5 95 8A in
  // UTF-8. With no TextSystem given, the save has to go by the system's own.
  SaveHistory("\xB0\xA1(1601) ", Utf8PathView(folder.directory()));
  EXPECT_EQ(ReadWholeFile(folder.history()),
            GetACP() == 936 ? "\xB0\xA1(1601) \r\n\r\n" : "\xEF\xBB\xBF\xE5\x95\x8A(1601) \r\n\r\n")
      << "code page " << GetACP();
}

TEST(SystemFile, RemoveDeletesTheNameAtTheClose) {
  HistoryFolder folder;
  const std::string path = JournalPath(Utf8PathView(folder.directory())).str();
  os::SystemFile journal;
  ASSERT_TRUE(journal.Open(Utf8PathView(path), os::Opening::kCreateNew));
  ASSERT_TRUE(journal.Write("abc", 3));
  // Removal is asked for while the file is still open; the name is looked for only after Close.
  EXPECT_TRUE(journal.Remove());
  journal.Close();
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // Starts at kNone, so kMissing below can only have come from the failed Open.
  os::FileError why = os::FileError::kNone;
  EXPECT_FALSE(journal.Open(Utf8PathView(path), os::Opening::kExisting, &why));
  EXPECT_EQ(why, os::FileError::kMissing);
}

TEST(SaveHistory, AReadOnlyFileIsLeftAlone) {
  HistoryFolder folder;
  const std::string old = NonTextBytes(5000);
  WriteWholeFile(folder.history(), old);
  const std::string path = folder.history().string();
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The destructor clears the attribute on every way out, a skip or a failed ASSERT included.
  // Declared after the folder, it runs before the folder's own destructor, which matters because
  // Windows refuses to delete a read-only file.
  struct Writable {
    const std::string& path;
    ~Writable() { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
  } writableAgain{path};
  // Tries the attribute out: if opening for writing succeeds, the attribute stops nobody here and
  // the test could prove nothing.
  const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    // Wine keeps the attribute in the permission bits, which root ignores.
    GTEST_SKIP() << "the read-only attribute does not stop writing here (Wine run as root)";
  }
  const HistoryOutcome outcome = SaveHistory("A", Utf8PathView(folder.directory()));
  EXPECT_EQ(outcome.error, FailureReason::kReadOnly);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder.directory())).str());
  // Compared inside EXPECT_TRUE, so a failure doesn't print 5000 bytes that are not text.
  EXPECT_TRUE(ReadWholeFile(folder.history()) == old);
}

// A read-only file at the journal's name is no journal of the program's: it is taken away.
TEST(SaveHistory, AJournalNameTakenByAReadOnlyFileIsTakenAway) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  const std::string journal = JournalPath(Utf8PathView(folder.directory())).str();
  WriteWholeFile(journal, "not a journal");
  ASSERT_TRUE(SetFileAttributesA(journal.c_str(), FILE_ATTRIBUTE_READONLY));
  const HistoryOutcome outcome =
      SaveHistory("new", Utf8PathView(folder.directory()), os::TextSystem::kCodePage936);
  EXPECT_TRUE(outcome.ok()) << static_cast<int>(outcome.error) << " " << outcome.path.str();
  EXPECT_EQ(ReadWholeFile(folder.history()), "new\r\n\r\nold\r\n\r\n");
  // Covers two things at once: the planted file is gone, and the save left no journal of its own
  // under that name.
  EXPECT_EQ(GetFileAttributesA(journal.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another program's lock on the whole file (LockFileEx), held for longer than the wait.
TEST(SaveHistory, AnotherProgramsLockIsWaitedForFiveSecondsAtMost) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  const HANDLE other =
      CreateFileA(folder.history().string().c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at = {};
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
  const auto start = std::chrono::steady_clock::now();
  const HistoryOutcome outcome = SaveHistory("new", Utf8PathView(folder.directory()));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Closing the handle releases its lock. This has to come before the file is read back, since an
  // exclusive lock also refuses reads through other handles.
  CloseHandle(other);
  EXPECT_EQ(outcome.error, FailureReason::kLocked);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder.directory())).str());
  // The lower bound leaves 100 ms for coarse timers. The upper one allows for a slow machine, yet
  // two waits in a row, ten seconds, would fail.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::seconds(9));
  EXPECT_EQ(ReadWholeFile(folder.history()), "old\r\n\r\n");
}

TEST(StateFolder, IsQuweiInTheLocalApplicationData) {
  // Read as wide characters, so a user name outside the ANSI code page reaches the comparison
  // unharmed.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  os::SystemFileSystem files;
  const std::string folder = files.StateFolder(true).str();
  EXPECT_EQ(folder, os::Utf8FromWide(std::wstring(local) + L"\\quwei"));
  const DWORD attributes = GetFileAttributesW(os::WidePath(folder).c_str());
  // Needed before the directory test: INVALID_FILE_ATTRIBUTES has every bit set, so a missing
  // folder would pass as a directory.
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(OpenDocument, AFileThatNoApplicationTakesIsNoOpener) {
  HistoryFolder folder;
  const std::filesystem::path odd = folder.path() / "history.quwei-no-such-kind";
  // The file really exists, so the answer turns on its extension and not on a missing file.
  WriteWholeFile(odd, "x");
  EXPECT_EQ(os::OpenDocument(Utf8PathView(odd.string())), os::Opened::kNoOpener);
}

// A handle of another program on the file, opened with the given sharing.
class OtherHandle {
 public:
  // A failed open is kept as INVALID_HANDLE_VALUE, so each test checks get() before relying on the
  // handle.
  OtherHandle(const std::string& path, DWORD sharing)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // Lends the handle; the destructor still closes it.
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

TEST(SaveHistory, AnotherHandleThatSharesReadingAndWritingDoesNotStopIt) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "A\r\n\r\n");
  OtherHandle other(folder.history().string(), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
  SaveHistory("B", Utf8PathView(folder.directory()));

  char seen[16] = {};
  DWORD got = 0;
  // Read through the handle opened before the save, whose position is still 0. Finding the new
  // text here shows that the same file was rewritten, not replaced by another under its name.
  ASSERT_TRUE(ReadFile(other.get(), seen, sizeof seen, &got, nullptr));
  EXPECT_EQ(std::string(seen, got), "B\r\n\r\nA\r\n\r\n");
}

TEST(SaveHistory, AnotherHandleThatDoesNotShareMakesItFailAndSaySo) {
  // Each of these modes withholds reading, writing or both; the mode that grants both is the test
  // above.
  for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(::testing::Message() << "sharing " << sharing);
    HistoryFolder folder;
    WriteWholeFile(folder.history(), "A\r\n\r\n");
    {
      // The inner block closes this handle before the file is read back, which a mode without
      // FILE_SHARE_READ would prevent.
      OtherHandle other(folder.history().string(), sharing);
      ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
      EXPECT_EQ(SaveHistory("B", Utf8PathView(folder.directory())).error, FailureReason::kLocked);
    }
    EXPECT_EQ(ReadWholeFile(folder.history()), "A\r\n\r\n");
  }
}

// The program directory is UTF-8: a folder named in Chinese, and one that no ANSI code page holds.
TEST(SaveHistory, AFolderNamedInAnyScript) {
  for (const char* name : {"\xE5\x8E\x86\xE5\x8F\xB2",  // 历史
                           "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xF0\x9F\x99\x82 "
                           "\xE5\xB7\xA5\xE5\x85\xB7"}) {  // 한국어 🙂 工具
    SCOPED_TRACE(name);
    HistoryFolder folder;
    const std::string program = folder.directory() + "\\" + name;
    // The wide call is needed because the ANSI one couldn't name the second folder under any code
    // page.
    ASSERT_TRUE(CreateDirectoryW(os::WidePath(program).c_str(), nullptr));
    SaveHistory("\xB0\xA1(1601) ", Utf8PathView(program));
    // The first save creates the history and the second adds to an existing one, so both ways go
    // through the folder's name.
    SaveHistory("\xB0\xA2(1602) ", Utf8PathView(program));

    const std::string path = program + "\\allbak.txt";
    const HANDLE file = CreateFileW(os::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char seen[64] = {};
    DWORD got = 0;
    ReadFile(file, seen, sizeof seen, &got, nullptr);
    CloseHandle(file);
    // The newest entry stands first. In UTF-8 the byte-order mark appears once, still at the very
    // front, so the second entry went in after it: EF BB BF, then 阿 (E9 98 BF), then 啊 (E5 95 8A).
    EXPECT_EQ(std::string(seen, got),
              GetACP() == 936
                  ? "\xB0\xA2(1602) \r\n\r\n\xB0\xA1(1601) \r\n\r\n"
                  : "\xEF\xBB\xBF\xE9\x98\xBF(1602) \r\n\r\n\xE5\x95\x8A(1601) \r\n\r\n");
  }
}

}  // namespace
}  // namespace quwei
