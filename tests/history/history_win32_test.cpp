// The history file on Windows (run under Wine): paths, the read-only attribute, other programs
// holding the file open, and code page 936 folder names.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "history/history.h"
#include "history/history_testing.h"
#include "os/codepage.h"

namespace quwei {
namespace {

using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

TEST(HistoryPath, OneBackslashBetweenTheFolderAndTheName) {
  EXPECT_EQ(HistoryPath("C:\\quwei"), "C:\\quwei\\allbak.txt");
  EXPECT_EQ(HistoryPath("C:"), "C:\\allbak.txt");
}

TEST(JournalPath, BesideTheHistory) {
  EXPECT_EQ(JournalPath("C:\\quwei"), "C:\\quwei\\allbak.txt.journal");
}

TEST(CurrentTextSystem, CodePage936HereAsTheTestsRunIt) {
  ASSERT_EQ(GetACP(), 936u) << "the tests run with code page 936";
  EXPECT_EQ(os::CurrentTextSystem(), os::TextSystem::kCodePage936);
}

// Runs under any code page: GBK where it is 936, else UTF-8 after a byte-order mark.
TEST(SaveHistory, ANewHistoryIsInTheSystemsEncoding) {
  ScratchFolder folder;
  SaveHistory("\xB0\xA1(1601) ", folder.directory());
  EXPECT_EQ(ReadWholeFile(folder.history()),
            GetACP() == 936 ? "\xB0\xA1(1601) \r\n\r\n" : "\xEF\xBB\xBF\xE5\x95\x8A(1601) \r\n\r\n")
      << "code page " << GetACP();
}

TEST(SystemFile, ALockWaitsForTheOneHeld) {
  ScratchFolder folder;
  os::SystemFile first, second;
  ASSERT_TRUE(first.OpenForUpdate(folder.history().string()));
  ASSERT_TRUE(second.OpenForUpdate(folder.history().string()));
  ASSERT_TRUE(first.Lock());
  std::atomic<bool> locked = false;
  std::thread waiter([&] { locked = second.Lock(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(locked) << "a second lock was granted while the first was held";
  first.Close();
  waiter.join();
  EXPECT_TRUE(locked);
}

TEST(SystemFile, RemoveDeletesTheNameAtTheClose) {
  ScratchFolder folder;
  const std::string path = JournalPath(folder.directory());
  os::SystemFile journal;
  ASSERT_TRUE(journal.Open(path, os::Opening::kReplace));
  ASSERT_TRUE(journal.Write("abc", 3));
  EXPECT_TRUE(journal.Remove());
  journal.Close();
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  bool missing = false;
  EXPECT_FALSE(journal.Open(path, os::Opening::kExisting, &missing));
  EXPECT_TRUE(missing);
}

TEST(SaveHistory, AReadOnlyFileIsLeftAlone) {
  ScratchFolder folder;
  const std::string old = NonTextBytes(5000);
  WriteWholeFile(folder.history(), old);
  const std::string path = folder.history().string();
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Writable {
    const std::string& path;
    ~Writable() { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
  } writableAgain{path};
  const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    // Wine keeps the attribute in the permission bits, which root ignores.
    GTEST_SKIP() << "the read-only attribute does not stop writing here (Wine run as root)";
  }
  SaveHistory("A", folder.directory());
  EXPECT_TRUE(ReadWholeFile(folder.history()) == old);
}

// A handle of another program on the file, opened with the given sharing.
class OtherHandle {
 public:
  OtherHandle(const std::string& path, DWORD sharing)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

TEST(SaveHistory, AnotherHandleThatSharesReadingAndWritingDoesNotStopIt) {
  ScratchFolder folder;
  WriteWholeFile(folder.history(), "A\r\n\r\n");
  OtherHandle other(folder.history().string(), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
  SaveHistory("B", folder.directory());

  char seen[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(other.get(), seen, sizeof seen, &got, nullptr));
  EXPECT_EQ(std::string(seen, got), "B\r\n\r\nA\r\n\r\n");
}

TEST(SaveHistory, AnotherHandleThatDoesNotShareMakesItFailSilently) {
  for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(::testing::Message() << "sharing " << sharing);
    ScratchFolder folder;
    WriteWholeFile(folder.history(), "A\r\n\r\n");
    {
      OtherHandle other(folder.history().string(), sharing);
      ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
      SaveHistory("B", folder.directory());
    }
    EXPECT_EQ(ReadWholeFile(folder.history()), "A\r\n\r\n");
  }
}

TEST(SaveHistory, AFolderNamedInCodePage936) {
  ScratchFolder folder;
  const std::string program = folder.directory() + "\\\xC0\xFA\xCA\xB7";  // 历史
  ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  SaveHistory("\xB0\xA1(1601) ", program);
  SaveHistory("\xB0\xA2(1602) ", program);

  const std::string path = program + "\\allbak.txt";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char seen[64] = {};
  DWORD got = 0;
  ReadFile(file, seen, sizeof seen, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(seen, got), "\xB0\xA2(1602) \r\n\r\n\xB0\xA1(1601) \r\n\r\n");
}

}  // namespace
}  // namespace quwei
