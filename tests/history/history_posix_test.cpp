// The history file on Linux: paths, files that cannot be written (also as root), a real full
// disk, and the opener started for viewing.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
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
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "history/history_testing.h"
#include "history/unwritable_posix.h"
#include "os/file.h"
#include "os/open_document.h"

namespace quwei {
namespace {

using testing::HistoryFolder;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::Unwritable;
using testing::WriteWholeFile;
namespace fs = std::filesystem;

TEST(HistoryPath, OneSlashBetweenTheFolderAndTheName) {
  EXPECT_EQ(HistoryPath(Utf8PathView("/opt/quwei")).str(), "/opt/quwei/allbak.txt");
  // A program in the root folder has the empty program directory.
  EXPECT_EQ(HistoryPath(Utf8PathView("")).str(), "/allbak.txt");
}

TEST(JournalPath, HiddenBesideTheHistory) {
  EXPECT_EQ(JournalPath(Utf8PathView("/opt/quwei")).str(), "/opt/quwei/.allbak.txt.journal");
}

TEST(SaveHistory, AReadOnlyFileIsLeftAlone) {
  HistoryFolder folder;
  const std::string old = NonTextBytes(5000);
  WriteWholeFile(folder.history(), old);
  Unwritable readOnly(folder.history());
  if (!readOnly.done()) GTEST_SKIP() << "this file system has no immutable attribute";
  const HistoryOutcome outcome = SaveHistory("A", Utf8PathView(folder.directory()));
  EXPECT_EQ(outcome.error, FailureReason::kReadOnly);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder.directory())).str());
  EXPECT_TRUE(ReadWholeFile(folder.history()) == old);
}

TEST(SaveHistory, AnUnwritableProgramFolderGetsNoFile) {
  HistoryFolder folder;
  const fs::path program = folder.path() / "program";
  fs::create_directory(program);
  Unwritable readOnly(program);
  if (!readOnly.done()) GTEST_SKIP() << "this file system has no immutable attribute";
  EXPECT_EQ(SaveHistory("A", Utf8PathView(program.string())).error, FailureReason::kReadOnly);
  EXPECT_FALSE(fs::exists(program / "allbak.txt"));
}

// Runs `body` in a child process as the user nobody (root ignores permissions); its exit status.
template <typename Body>
int AsNobody(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A folder the user cannot write, with an allbak.txt the user can: the journal goes to the user's
// state folder, and is looked for there.
class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_STATE_HOME");
    if (old) oldState_ = old;
    setenv("XDG_STATE_HOME", (home_.path() / "state").c_str(), 1);
    fs::create_directory(program());
  }
  void TearDown() override {
    if (oldState_) {
      setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }
  fs::path program() const { return folder_.path() / "program"; }
  fs::path state() const { return home_.path() / "state" / "quwei"; }
  fs::path stateJournal() const {
    return state() /
           StateJournalName(Utf8PathView(fs::canonical(program()).string() + "/allbak.txt"));
  }

  HistoryFolder folder_;
  HistoryFolder home_;
  std::optional<std::string> oldState_;
};

TEST_F(StateFolderTest, TheSaveWorksWithItsJournalInTheStateFolder) {
  WriteWholeFile(program() / "allbak.txt", "old\r\n\r\n");
  Unwritable readOnly(program());
  ASSERT_TRUE(readOnly.done());
  ASSERT_FALSE(fs::exists(state()));
  EXPECT_TRUE(SaveHistory("new", Utf8PathView(program().string()), os::TextSystem::kUtf8).ok());
  EXPECT_EQ(ReadWholeFile(program() / "allbak.txt"), "new\r\n\r\nold\r\n\r\n");
  EXPECT_TRUE(fs::is_directory(state()));
  EXPECT_EQ(fs::status(state()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(state()));
  EXPECT_FALSE(fs::exists(JournalPath(Utf8PathView(program().string())).str()));
}

TEST_F(StateFolderTest, AJournalLeftThereIsRedoneFirst) {
  const std::string directory = program().string();
  WriteWholeFile(program() / "allbak.txt", "old\r\n\r\n");
  const std::string journal = testing::WholeJournal(directory, "old\r\n\r\n", "new");
  ASSERT_FALSE(journal.empty());
  fs::remove(JournalPath(Utf8PathView(directory)).str());
  fs::create_directories(state());
  WriteWholeFile(stateJournal(), journal);
  Unwritable readOnly(program());
  ASSERT_TRUE(readOnly.done());
  EXPECT_TRUE(SaveHistory("next", Utf8PathView(directory), os::TextSystem::kUtf8).ok());
  EXPECT_EQ(ReadWholeFile(program() / "allbak.txt"), "next\r\n\r\nnew\r\n\r\nold\r\n\r\n");
  EXPECT_TRUE(fs::is_empty(state()));
}

TEST_F(StateFolderTest, WithNoStateFolderToBeHadTheSaveSaysReadOnly) {
  WriteWholeFile(program() / "allbak.txt", "old\r\n\r\n");
  WriteWholeFile(home_.path() / "state", "a file, not a folder");
  Unwritable readOnly(program());
  ASSERT_TRUE(readOnly.done());
  const HistoryOutcome outcome =
      SaveHistory("new", Utf8PathView(program().string()), os::TextSystem::kUtf8);
  EXPECT_EQ(outcome.error, FailureReason::kReadOnly);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(program().string())).str());
  EXPECT_EQ(ReadWholeFile(program() / "allbak.txt"), "old\r\n\r\n");
}

// Whatever stands at the journal's name and is no journal is taken away, never followed.
TEST(SaveHistory, AJournalNameTakenByALinkOrAFifoIsTakenAway) {
  enum class What { kFifo, kLinkToAFolder, kDanglingLink };
  for (const What what : {What::kFifo, What::kLinkToAFolder, What::kDanglingLink}) {
    SCOPED_TRACE(static_cast<int>(what));
    HistoryFolder folder;
    const std::string directory = folder.directory();
    const fs::path journal = JournalPath(Utf8PathView(directory)).str();
    const fs::path elsewhere = folder.path() / "elsewhere-new.txt";
    WriteWholeFile(folder.history(), "old\r\n\r\n");
    switch (what) {
      case What::kFifo:
        ASSERT_EQ(mkfifo(journal.c_str(), 0644), 0);
        break;
      case What::kLinkToAFolder:
        fs::create_directory(elsewhere);
        fs::create_directory_symlink(elsewhere, journal);
        break;
      case What::kDanglingLink:
        fs::create_symlink("elsewhere-new.txt", journal);
        break;
    }
    EXPECT_TRUE(SaveHistory("new", Utf8PathView(directory), os::TextSystem::kUtf8).ok());
    EXPECT_EQ(ReadWholeFile(folder.history()), "new\r\n\r\nold\r\n\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
    if (what == What::kLinkToAFolder) {
      EXPECT_TRUE(fs::is_directory(elsewhere) && fs::is_empty(elsewhere));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
    }
  }
}

// A read-only file of another user at the journal's name, in a folder the user owns: out of the
// way, under a name of its own.
TEST(SaveHistory, AJournalNameTakenByAnotherUsersReadOnlyFileIsMovedAside) {
  HistoryFolder folder;
  fs::permissions(folder.path(), fs::perms::all);
  const fs::path program = folder.path() / "program";
  fs::create_directory(program);
  WriteWholeFile(program / "allbak.txt", "old\r\n\r\n");
  const std::string journal = JournalPath(Utf8PathView(program.string())).str();
  WriteWholeFile(journal, "not a journal");
  ASSERT_EQ(chmod(journal.c_str(), 0444), 0);
  ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((program / "allbak.txt").c_str(), 65534, 65534), 0);
  const int error = AsNobody([&] {
    return static_cast<int>(
        SaveHistory("new", Utf8PathView(program.string()), os::TextSystem::kUtf8).error);
  });
  EXPECT_EQ(error, static_cast<int>(FailureReason::kNone));
  EXPECT_EQ(ReadWholeFile(program / "allbak.txt"), "new\r\n\r\nold\r\n\r\n");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(ReadWholeFile(journal + ".not-ours-1"), "not a journal")
      << "not the program's to delete";
}

// The same file of another user in a folder the user cannot write: it cannot be taken away, and
// the save says so, naming it.
TEST(SaveHistory, AJournalNameThatCannotBeFreedIsReported) {
  HistoryFolder folder;
  fs::permissions(folder.path(), fs::perms::all);
  const fs::path program = folder.path() / "program";
  fs::create_directory(program);
  WriteWholeFile(program / "allbak.txt", "old\r\n\r\n");
  const std::string journal = JournalPath(Utf8PathView(program.string())).str();
  WriteWholeFile(journal, "not a journal");
  ASSERT_EQ(chmod(journal.c_str(), 0444), 0);
  ASSERT_EQ(chown((program / "allbak.txt").c_str(), 65534, 65534), 0);
  const int error = AsNobody([&] {
    return static_cast<int>(
        SaveHistory("new", Utf8PathView(program.string()), os::TextSystem::kUtf8).error);
  });
  EXPECT_EQ(error, static_cast<int>(FailureReason::kJournalBlocked));
  EXPECT_EQ(ReadWholeFile(program / "allbak.txt"), "old\r\n\r\n");
  EXPECT_EQ(ReadWholeFile(journal), "not a journal");
}

// Another program's lockf on the history (a process of its own, as a Python script's would be).
TEST(SaveHistory, AnotherProgramsLockIsWaitedForFiveSecondsAtMost) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(folder.history().c_str(), O_RDWR);
    if (fd < 0 || lockf(fd, F_LOCK, 0) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    sleep(30);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  const HistoryOutcome outcome =
      SaveHistory("new", Utf8PathView(folder.directory()), os::TextSystem::kUtf8);
  const auto waited = std::chrono::steady_clock::now() - start;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(outcome.error, FailureReason::kLocked);
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::seconds(8));
  EXPECT_EQ(ReadWholeFile(folder.history()), "old\r\n\r\n");
}

// Another program's lock let go of within the wait: the save, waiting in the queue, takes it,
// does its work, and lets go of it in its turn.
TEST(SaveHistory, ALockLetGoWithinTheWaitIsTakenAndLetGoAgain) {
  HistoryFolder folder;
  WriteWholeFile(folder.history(), "old\r\n\r\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(folder.history().c_str(), O_RDWR);
    if (fd < 0 || lockf(fd, F_LOCK, 0) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    usleep(300000);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const HistoryOutcome outcome =
      SaveHistory("new", Utf8PathView(folder.directory()), os::TextSystem::kUtf8);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(ReadWholeFile(folder.history()), "new\r\n\r\nold\r\n\r\n");
  os::SystemFile next;
  ASSERT_TRUE(next.Open(Utf8PathView(folder.history().string()), os::Opening::kUpdate));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(next.Lock());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2))
      << "the save kept its lock";
}

TEST(SaveHistory, AFifoNamedLikeTheFileIsNotWrittenTo) {
  HistoryFolder folder;
  ASSERT_EQ(mkfifo(folder.history().c_str(), 0644), 0);
  // Would block for ever if it were taken for the file.
  EXPECT_EQ(SaveHistory("A", Utf8PathView(folder.directory())).error, FailureReason::kNotAFile);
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
  const HistoryOutcome outcome = SaveHistory(text, Utf8PathView(disk.string()));
  EXPECT_EQ(outcome.error, FailureReason::kDiskFull);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(disk.string())).str());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == old);
  EXPECT_FALSE(fs::exists(JournalPath(Utf8PathView(disk.string())).str()));

  fs::remove(disk / "filler");
  EXPECT_TRUE(SaveHistory(text, Utf8PathView(disk.string())).ok());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == text + "\r\n\r\n" + old);
}

// A sound journal on a disk with 4 KiB free, and a block longer than that: the view's recovery
// fails, says the disk is full, and leaves the history byte for byte; nothing is opened.
TEST(ViewHistory, AFullDiskDuringTheRecoveryLeavesTheHistoryByteForByte) {
  HistoryFolder folder;
  const fs::path disk = folder.path() / "disk";
  fs::create_directory(disk);
  SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << small.why();
  const std::string old = NonTextBytes(20 * 4096, 16);
  WriteWholeFile(disk / "allbak.txt", old);
  const std::string text = NonTextBytes(30000, 17);
  const std::string journal = testing::WholeJournal(disk.string(), old, text);
  ASSERT_FALSE(journal.empty());
  ASSERT_TRUE(ReadWholeFile(disk / "allbak.txt") == old);
  FillDisk(disk / "filler");
  {
    // Give back 4 KiB.
    const int fd = open((disk / "filler").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(fs::file_size(disk / "filler")) - 4096), 0);
    close(fd);
  }
  const char* path = getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", (folder.path() / "no-opener").c_str(), 1);
  const HistoryOutcome outcome = ViewHistory(Utf8PathView(disk.string()));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(outcome.error, FailureReason::kDiskFull);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(disk.string())).str());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == old);
  EXPECT_TRUE(ReadWholeFile(JournalPath(Utf8PathView(disk.string())).str()) == journal);

  fs::remove(disk / "filler");
  os::SystemFileSystem files;
  EXPECT_TRUE(RecoverHistory(files, Utf8PathView(disk.string())).ok());
  EXPECT_TRUE(ReadWholeFile(disk / "allbak.txt") == text + "\r\n\r\n" + old);
}

// A save stopped at every step of it on a small disk, the disk then filled to the last byte, then
// 查看历史: the history reads as the old one or as the finished save, never grown by zeros.
TEST(ViewHistory, AfterASaveStoppedAnywhereAndTheDiskFilledTheHistoryIsOldOrNew) {
  HistoryFolder folder;
  const fs::path disk = folder.path() / "disk";
  fs::create_directory(disk);
  SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << small.why();
  const std::string old = NonTextBytes(16 * 4096, 22);
  const std::string text = NonTextBytes(100000, 23);
  const std::string fresh = text + "\r\n\r\n" + old;
  const char* path = getenv("PATH");
  const std::string oldPath = path ? path : "";
  bool finished = false;
  for (int k = 1; !finished; ++k) {
    ASSERT_LT(k, 1000) << "no save ran to its end";
    SCOPED_TRACE(::testing::Message() << "stopped at operation " << k);
    for (const fs::directory_entry& entry : fs::directory_iterator(disk)) fs::remove(entry.path());
    WriteWholeFile(disk / "allbak.txt", old);
    testing::StoppingFileSystem files(k);
    SaveHistory(files, text, Utf8PathView(disk.string()), os::TextSystem::kCodePage936);
    finished = ReadWholeFile(disk / "allbak.txt") == fresh &&
               !fs::exists(JournalPath(Utf8PathView(disk.string())).str());
    FillDisk(disk / "filler");
    setenv("PATH", (folder.path() / "no-opener").c_str(), 1);
    ViewHistory(Utf8PathView(disk.string()));
    setenv("PATH", oldPath.c_str(), 1);
    const std::string now = ReadWholeFile(disk / "allbak.txt");
    EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
  }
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
  WriteWholeFile(HistoryPath(Utf8PathView(directory)).str(), "A\r\n\r\n");
  EXPECT_TRUE(ViewHistory(Utf8PathView(directory)).ok());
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
  const HistoryOutcome outcome = ViewHistory(Utf8PathView("-h"));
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
  WriteWholeFile(HistoryPath(Utf8PathView(directory)).str(), "old\r\n\r\n");
  const std::string journal = testing::WholeJournal(directory, "old\r\n\r\n", "new");
  ASSERT_FALSE(journal.empty());
  WriteWholeFile(JournalPath(Utf8PathView(directory)).str(), journal);
  ViewHistory(Utf8PathView(directory));
  EXPECT_EQ(ReadWholeFile(HistoryPath(Utf8PathView(directory)).str()), "new\r\n\r\nold\r\n\r\n");
  EXPECT_FALSE(fs::exists(JournalPath(Utf8PathView(directory)).str()));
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
    const HistoryOutcome outcome = ViewHistory(Utf8PathView(folder_.directory()));
    ExpectNoChildren();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outcome.error, FailureReason::kNoOpener);
    EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder_.directory())).str());
  }
  EXPECT_EQ(ReadWholeFile(folder_.history()), "A\r\n\r\n");
}

// The opener may run the editor itself and not end until it does: the view does not wait for it
// long, and what waits for it holds none of the program's files (a lock would go with one).
TEST_F(ViewHistoryTest, AnOpenerThatKeepsRunningDoesNotHoldTheViewLongNorTheFiles) {
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  const fs::path script = bin() / "xdg-open";
  WriteWholeFile(script, "#!/bin/sh\nsleep 4\n");
  fs::permissions(script, fs::perms::owner_all);
  setenv("PATH", (bin().string() + ":" + oldPath_).c_str(), 1);
  os::SystemFile held;
  ASSERT_TRUE(held.Open(Utf8PathView((folder_.path() / "other").string()), os::Opening::kUpdate));
  ASSERT_TRUE(held.Lock());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ViewHistory(Utf8PathView(folder_.directory())).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(os::kOpenerWaitMilliseconds + 1000));
  ExpectNoChildren();
  held.Close();
  os::SystemFile again;
  ASSERT_TRUE(again.Open(Utf8PathView((folder_.path() / "other").string()), os::Opening::kUpdate));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(again.Lock());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1))
      << "the lock outlived its file: a copy of it is open elsewhere";
}

// An opener that gives up only after the view has stopped waiting for it (xdg-open that tries a
// slow tool first): the view has handed the file over, and the answer to come says what became of
// it.
TEST_F(ViewHistoryTest, AnOpenerThatFailsAfterTheWaitGivesItsAnswerLater) {
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  const fs::path script = bin() / "xdg-open";
  WriteWholeFile(script, "#!/bin/sh\nsleep 2\nexit 3\n");
  fs::permissions(script, fs::perms::owner_all);
  setenv("PATH", (bin().string() + ":" + oldPath_).c_str(), 1);
  const HistoryOutcome outcome = ViewHistory(Utf8PathView(folder_.directory()));
  EXPECT_TRUE(outcome.ok());
  ASSERT_TRUE(outcome.opening);
  std::optional<os::Opened> answer = outcome.opening->Ask();
  EXPECT_FALSE(answer.has_value()) << "the opener has not ended yet";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answer && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answer = outcome.opening->Ask();
  }
  EXPECT_EQ(answer, os::Opened::kNoOpener);
  EXPECT_EQ(outcome.opening->Ask(), os::Opened::kNoOpener) << "asked again, the same answer";
  ExpectNoChildren();
}

// Another program holds the lock on the history (another open of it, as another copy of the
// program would), and no journal is left to redo: the view only reads, and hands the file over
// at once instead of waiting for the lock.
TEST_F(ViewHistoryTest, ALockedHistoryWithNoJournalLeftIsOpenedAtOnce) {
  InstallRecordingOpener();
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  os::SystemFile holder;
  ASSERT_TRUE(holder.Open(Utf8PathView(HistoryPath(Utf8PathView(folder_.directory())).str()),
                          os::Opening::kUpdate));
  ASSERT_TRUE(holder.Lock());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ViewHistory(Utf8PathView(folder_.directory())).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(os::kLockWaitMilliseconds - 1000));
  const std::vector<std::string> fields = WaitForRecord();
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[1], HistoryPath(Utf8PathView(folder_.directory())).str());
  EXPECT_EQ(ReadWholeFile(folder_.history()), "A\r\n\r\n");
}

TEST_F(ViewHistoryTest, AReadOnlyHistoryIsShownAsItIs) {
  InstallRecordingOpener();
  WriteWholeFile(folder_.history(), "A\r\n\r\n");
  Unwritable readOnly(folder_.history());
  ASSERT_TRUE(readOnly.done());
  EXPECT_TRUE(ViewHistory(Utf8PathView(folder_.directory())).ok());
  const std::vector<std::string> fields = WaitForRecord();
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[1], HistoryPath(Utf8PathView(folder_.directory())).str());
}

TEST_F(ViewHistoryTest, WithoutAHistoryNothingIsOpenedAndNothingMade) {
  InstallRecordingOpener();
  const HistoryOutcome outcome = ViewHistory(Utf8PathView(folder_.directory()));
  EXPECT_EQ(outcome.error, FailureReason::kNoHistory);
  EXPECT_EQ(outcome.path.str(), HistoryPath(Utf8PathView(folder_.directory())).str());
  EXPECT_FALSE(fs::exists(folder_.history()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace quwei
