// The history file on Linux: paths, files that cannot be written (also as root), a real full
// disk, and the opener started for viewing.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "history/history_testing.h"

namespace quwei {
namespace {

using testing::HistoryFolder;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
namespace fs = std::filesystem;

TEST(HistoryPath, OneSlashBetweenTheFolderAndTheName) {
  EXPECT_EQ(HistoryPath("/opt/quwei"), "/opt/quwei/allbak.txt");
  // A program in the root folder has the empty program directory.
  EXPECT_EQ(HistoryPath(""), "/allbak.txt");
}

TEST(JournalPath, HiddenBesideTheHistory) {
  EXPECT_EQ(JournalPath("/opt/quwei"), "/opt/quwei/.allbak.txt.journal");
}

// Makes a file or folder unwritable for the test's life. Root ignores permission bits, so as root
// the immutable attribute does it (which stops root too).
class Unwritable {
 public:
  explicit Unwritable(const fs::path& path) : path_(path) {
    if (geteuid() != 0) {
      fs::permissions(path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      done_ = true;
      return;
    }
    done_ = SetImmutable(true);
  }
  ~Unwritable() {
    if (geteuid() == 0) {
      if (done_) SetImmutable(false);
    } else {
      fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  bool done() const { return done_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }

  fs::path path_;
  bool done_ = false;
};

TEST(SaveHistory, AReadOnlyFileIsLeftAlone) {
  HistoryFolder folder;
  const std::string old = NonTextBytes(5000);
  WriteWholeFile(folder.history(), old);
  Unwritable readOnly(folder.history());
  if (!readOnly.done()) GTEST_SKIP() << "this file system has no immutable attribute";
  SaveHistory("A", folder.directory());
  EXPECT_TRUE(ReadWholeFile(folder.history()) == old);
}

TEST(SaveHistory, AnUnwritableProgramFolderGetsNoFile) {
  HistoryFolder folder;
  const fs::path program = folder.path() / "program";
  fs::create_directory(program);
  Unwritable readOnly(program);
  if (!readOnly.done()) GTEST_SKIP() << "this file system has no immutable attribute";
  SaveHistory("A", program.string());
  EXPECT_FALSE(fs::exists(program / "allbak.txt"));
}

TEST(SaveHistory, AFifoNamedLikeTheFileIsNotWrittenTo) {
  HistoryFolder folder;
  ASSERT_EQ(mkfifo(folder.history().c_str(), 0644), 0);
  SaveHistory("A", folder.directory());  // would block for ever if it were taken for the file
  EXPECT_TRUE(fs::is_fifo(folder.history()));
}

// A tmpfs of 512 KiB over a scratch folder, in a mount namespace of this process's own, so that
// it vanishes with the process whatever happens, and is unmounted at the end of the test.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    if (geteuid() != 0) {
      why_ = "mounting a tmpfs needs root";
    } else if (unshare(CLONE_NEWNS) != 0) {
      why_ = "no mount namespace: " + std::string(strerror(errno));
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = "cannot make the mounts private: " + std::string(strerror(errno));
    } else if (mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") != 0) {
      why_ = "cannot mount a tmpfs: " + std::string(strerror(errno));
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

// Writes zeros to `path` until the disk is full.
void FillDisk(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::vector<char> zeros(4096, 0);
  while (write(fd, zeros.data(), zeros.size()) > 0) {
  }
  const int full = errno;
  close(fd);
  ASSERT_EQ(full, ENOSPC);
}

TEST(SaveHistory, AFullDiskLeavesTheOldHistoryByteForByte) {
  HistoryFolder folder;
  const fs::path disk = folder.path() / "disk";
  fs::create_directory(disk);
  SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << small.why();

  // A whole number of pages, so that any block needs a page more; the journal beside it needs
  // as much room again.
  const std::string old = NonTextBytes(36 * 4096, 12);
  WriteWholeFile(disk / "allbak.txt", old);
  ASSERT_EQ(fs::file_size(disk / "allbak.txt"), old.size());
  FillDisk(disk / "filler");

  const std::string text = NonTextBytes(100, 13);
  SaveHistory(text, disk.string());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == old);

  fs::remove(disk / "filler");
  SaveHistory(text, disk.string());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == text + "\r\n\r\n" + old);
}

// --- ViewHistory, with a stand-in for xdg-open found first on PATH ---

class ViewHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    fs::create_directory(bin());
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  fs::path bin() const { return folder_.path() / "bin"; }
  fs::path record() const { return folder_.path() / "record"; }

  // An opener that writes its argument count and arguments, NUL-terminated, then what its
  // standard streams are and its controlling terminal (field 7 of /proc/self/stat), and moves
  // the record into place.
  void InstallRecordingOpener() {
    const fs::path script = bin() / "xdg-open";
    WriteWholeFile(
        script,
        "#!/bin/sh\n"
        "out='" +
            record().string() +
            "'\n"
            "fds=''; for fd in 0 1 2; do fds=\"$fds$(readlink /proc/$$/fd/$fd) \"; done\n"
            "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n"
            "  printf '%s\\0' \"$fds\" \"$(cut -d' ' -f7 /proc/$$/stat)\"\n"
            "} > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (bin().string() + ":" + oldPath_).c_str(), 1);
  }

  // The record's fields, once the opener has written it.
  std::vector<std::string> WaitForRecord() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(record()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> fields;
    const std::string bytes = ReadWholeFile(record());
    for (std::size_t from = 0; from < bytes.size();) {
      const std::size_t end = bytes.find('\0', from);
      fields.push_back(bytes.substr(from, end - from));
      from = end + 1;
    }
    return fields;
  }

  static void ExpectNoChildren() {
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the test is left, alive or not";
    EXPECT_EQ(errno, ECHILD);
  }

  HistoryFolder folder_;
  std::string oldPath_;
};

TEST_F(ViewHistoryTest, ThePathReachesTheOpenerAsOneArgumentUntouched) {
  InstallRecordingOpener();
  const std::string directory = folder_.directory() + "/-x 'single' \"double\" $(touch " +
                                folder_.directory() + "/pwned) `id` ; * \\ end";
  fs::create_directories(directory);
  WriteWholeFile(HistoryPath(directory), "A\r\n\r\n");
  EXPECT_TRUE(ViewHistory(directory).ok());
  ExpectNoChildren();

  const std::vector<std::string> fields = WaitForRecord();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "1");
  EXPECT_EQ(fields[1], directory + "/allbak.txt");
  EXPECT_EQ(fields[2], "/dev/null /dev/null /dev/null ") << "standard input, output and error";
  EXPECT_EQ(fields[3], "0") << "the opener has a controlling terminal";
  EXPECT_FALSE(fs::exists(folder_.path() / "pwned"));
}

TEST_F(ViewHistoryTest, ARelativePathIsNeverTakenForAnOption) {
  InstallRecordingOpener();
  const fs::path before = fs::current_path();
  fs::current_path(folder_.path());
  fs::create_directory("-h");
  WriteWholeFile("-h/allbak.txt", "A\r\n\r\n");
  const HistoryOutcome outcome = ViewHistory("-h");
  fs::current_path(before);
  EXPECT_TRUE(outcome.ok());
  const std::vector<std::string> fields = WaitForRecord();
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[0], "1");
  EXPECT_EQ(fields[1], "./-h/allbak.txt");
  ExpectNoChildren();
}

TEST_F(ViewHistoryTest, AHalfDoneSaveIsFinishedBeforeTheOpenerSeesTheFile) {
  InstallRecordingOpener();
  const std::string directory = folder_.directory();
  WriteWholeFile(HistoryPath(directory), "old\r\n\r\n");
  const std::string journal = testing::WholeJournal(directory, "old\r\n\r\n", "new");
  ASSERT_FALSE(journal.empty());
  WriteWholeFile(JournalPath(directory), journal);
  ViewHistory(directory);
  EXPECT_EQ(ReadWholeFile(HistoryPath(directory)), "new\r\n\r\nold\r\n\r\n");
  EXPECT_FALSE(fs::exists(JournalPath(directory)));
  EXPECT_EQ(WaitForRecord().size(), 4u);
}

// An opener that ends at once with `status`, as xdg-open does when no tool takes the file (3) or
// the tool failed (4).
void InstallFailingOpener(const fs::path& bin, int status) {
  const fs::path script = bin / "xdg-open";
  WriteWholeFile(script, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
  fs::permissions(script, fs::perms::owner_all);
}

TEST_F(ViewHistoryTest, NoOpenerOrOneThatFindsNoToolIsReportedWithThePath) {
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  for (const int status : {-1, 3, 4}) {
    SCOPED_TRACE(::testing::Message() << "exit status " << status);
    if (status >= 0) InstallFailingOpener(bin(), status);
    setenv("PATH", bin().string().c_str(), 1);  // holds no other opener
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const HistoryOutcome outcome = ViewHistory(folder_.directory());
    ExpectNoChildren();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outcome.error, HistoryError::kNoOpener);
    EXPECT_EQ(outcome.path, HistoryPath(folder_.directory()));
  }
  EXPECT_EQ(ReadWholeFile(folder_.history()), "A\r\n\r\n");
}

TEST_F(ViewHistoryTest, AnOpenerThatKeepsRunningDoesNotHoldTheViewLong) {
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  const fs::path script = bin() / "xdg-open";
  WriteWholeFile(script, "#!/bin/sh\nsleep 30\n");
  fs::permissions(script, fs::perms::owner_all);
  setenv("PATH", (bin().string() + ":" + oldPath_).c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ViewHistory(folder_.directory()).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ExpectNoChildren();
}

TEST_F(ViewHistoryTest, WithoutAHistoryNothingIsOpenedAndNothingMade) {
  InstallRecordingOpener();
  const HistoryOutcome outcome = ViewHistory(folder_.directory());
  EXPECT_EQ(outcome.error, HistoryError::kNoHistory);
  EXPECT_EQ(outcome.path, HistoryPath(folder_.directory()));
  EXPECT_FALSE(fs::exists(folder_.history()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace quwei
