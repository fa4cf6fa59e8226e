// Real processes of the history code: saves killed with SIGKILL part-way, and two processes
// saving at once. POSIX only: fork and kill.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "history/history_testing.h"
#include "history/unwritable_posix.h"

namespace quwei {
namespace {

using testing::HistoryFolder;
using testing::NonTextBytes;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
namespace fs = std::filesystem;

// Runs `work` in a child process, which ends with exit code 0 after it.
template <typename Work>
pid_t Child(Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Where the system keeps files in memory, if it does: a kill is about what the process had done,
// which the cache holds just as a disk would, and 200 saves of 64 MiB to a disk take minutes.
fs::path MemoryFolder() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// A sanitized build checks the same code for memory faults; a quarter of the kills does for that.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKills = 25;
constexpr std::size_t kBaseMiB = 2;
#else
constexpr int kKills = 100;
constexpr std::size_t kBaseMiB = 8;
#endif

// Reads the file into `bytes`, whose room is kept from one read to the next.
void ReadInto(const fs::path& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bytes.resize(fd < 0 ? 0 : static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
  std::size_t got = 0;
  while (fd >= 0 && got < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (fd >= 0) close(fd);
}

// Saves killed at random moments, each followed by a save that must find the old history or the
// new one, whole, with no journal left. With `folderReadOnly` the history's folder cannot be
// written (its allbak.txt can): the journals go to the state folder.
void KillSavesAtRandom(bool folderReadOnly) {
  HistoryFolder folder(MemoryFolder());
  HistoryFolder home(MemoryFolder());
  const fs::path program = folder.path() / "program";
  fs::create_directory(program);
  const fs::path history = program / "allbak.txt";
  // The history is `blocks` (all saved here, newest first) in front of `base`, which never moves.
  const std::string base = NonTextBytes(64 << 20, 21);
  WriteWholeFile(history, base);
  setenv("XDG_STATE_HOME", home.path().c_str(), 1);
  const fs::path state = home.path() / "quwei";
  std::optional<testing::Unwritable> readOnly;
  if (folderReadOnly) {
    readOnly.emplace(program);
    ASSERT_TRUE(readOnly->done());
  }
  std::string blocks;
  const std::string directory = program.string();
  std::string now;
  const auto expectHistory = [&](std::string_view front) {
    ReadInto(history, now);
    return now.size() == front.size() + blocks.size() + base.size() &&
           now.compare(0, front.size(), front) == 0 &&
           now.compare(front.size(), blocks.size(), blocks) == 0 &&
           now.compare(front.size() + blocks.size(), base.size(), base) == 0;
  };

  // How long a whole save takes here, so that the kills spread over all of it: the fastest of
  // three, since a first save on a busy machine can take far longer than the ones after it.
  auto whole = std::chrono::steady_clock::duration::max();
  for (const std::string first : {"first", "second", "third"}) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(Child([&] { SaveHistory(first, Utf8PathView(directory)); })), 0);
    whole = std::min(whole, std::chrono::steady_clock::now() - started);
    blocks.insert(0, first + "\r\n\r\n");
    ASSERT_TRUE(expectHistory(""));
  }

  std::mt19937 random(1218);
  int killed = 0;
  for (int i = 0; i < kKills; ++i) {
    SCOPED_TRACE(::testing::Message() << "kill " << i);
    const std::string text = "killed " + std::to_string(i);
    const std::string next = "next " + std::to_string(i);
    const pid_t saver = Child([&] { SaveHistory(text, Utf8PathView(directory)); });
    std::this_thread::sleep_for(whole * (random() % 1000) / 1000);
    kill(saver, SIGKILL);
    if (WIFSIGNALED(WaitFor(saver))) ++killed;

    SaveHistory(next, Utf8PathView(directory));
    if (expectHistory(next + "\r\n\r\n" + text + "\r\n\r\n")) {
      blocks.insert(0, next + "\r\n\r\n" + text + "\r\n\r\n");
    } else {
      ASSERT_TRUE(expectHistory(next + "\r\n\r\n")) << "neither the old nor the new history";
      blocks.insert(0, next + "\r\n\r\n");
    }
    ASSERT_FALSE(fs::exists(JournalPath(Utf8PathView(directory)).str()));
    ASSERT_TRUE(!fs::exists(state) || fs::is_empty(state)) << "a journal left in the state folder";
  }
  EXPECT_GT(killed, kKills / 2) << "most saves should have been killed part-way";
  EXPECT_EQ(fs::exists(state), folderReadOnly);
}

TEST(SaveHistory, KilledAtRandomMomentsTheNextSaveFindsTheOldOrTheNew) {
  KillSavesAtRandom(false);
}

TEST(SaveHistory, KilledAtRandomMomentsWithTheJournalInTheStateFolder) {
  KillSavesAtRandom(true);
}

// The first `count` CPUs this process may run on.
std::vector<int> SomeCpus(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cpus.size()) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus;
}

void RunOn(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  if (!cpus.empty()) sched_setaffinity(0, sizeof set, &set);
}

// Two writers, each saving in a tight loop, on a loaded machine: a program that spins on each CPU
// they run on (two of the machine's, so that a shared machine is not loaded whole). The lock is
// free only for moments between one writer's saves; a waiter that only asked for it now and then
// could miss every one of them. A lock that
// each holds for a moment at a time must never make the other's save fail: every block lands,
// whole, and each writer's in its order.
TEST(SaveHistory, TwoProcessesSavingAtOnceOnALoadedMachineKeepEveryBlockInOrder) {
  HistoryFolder folder(MemoryFolder());
  const std::string directory = folder.directory();
  constexpr int kBlocks = 300;
  const auto text = [](char writer, int i) {
    return std::string("writer ") + writer + " block " + std::to_string(i) + " " +
           std::string(static_cast<std::size_t>(i % 37), writer);
  };
  // A history of some size, so that each save holds the lock for milliseconds, as a real one does
  // (with a waiter that only polled, 8 MiB lost a save on every run here; a sanitized build, which
  // checks the same code for memory faults, takes a quarter).
  const std::string base = "base " + std::string(kBaseMiB << 20, 'z') + "\r\n\r\n";
  WriteWholeFile(folder.history(), base);
  const std::vector<int> cpus = SomeCpus(2);
  std::vector<pid_t> hogs;
  for (std::size_t i = 0; i < std::max<std::size_t>(cpus.size(), 1); ++i) {
    hogs.push_back(Child([&] {
      RunOn(cpus);
      for (volatile unsigned spin = 0;; spin = spin + 1) {
      }
    }));
  }
  std::vector<pid_t> writers;
  for (const char writer : {'A', 'B'}) {
    writers.push_back(Child([&] {
      RunOn(cpus);
      for (int i = 0; i < kBlocks; ++i) {
        if (!SaveHistory(text(writer, i), Utf8PathView(directory)).ok()) std::_Exit(3);
      }
    }));
  }
  for (const pid_t writer : writers) EXPECT_EQ(WaitFor(writer), 0) << "a save failed";
  for (const pid_t hog : hogs) {
    kill(hog, SIGKILL);
    WaitFor(hog);
  }

  const std::string history = ReadWholeFile(folder.history());
  std::map<char, int> last = {{'A', kBlocks}, {'B', kBlocks}};
  int blocks = 0;
  ASSERT_TRUE(history.ends_with(base));
  for (std::size_t at = 0; at < history.size() - base.size();) {
    const std::size_t end = history.find("\r\n\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a block without its end at byte " << at;
    const std::string block = history.substr(at, end - at);
    ASSERT_GE(block.size(), 16u) << block;
    const char writer = block[7];
    ASSERT_TRUE(last.count(writer)) << block;
    const int i = std::atoi(block.c_str() + 15);
    ASSERT_EQ(block, text(writer, i)) << "a block not whole";
    ASSERT_EQ(i, last[writer] - 1) << "writer " << writer << "'s blocks out of order";
    last[writer] = i;
    ++blocks;
    at = end + 4;
  }
  EXPECT_EQ(blocks, 2 * kBlocks);
  EXPECT_EQ(last['A'], 0);
  EXPECT_EQ(last['B'], 0);
  EXPECT_FALSE(fs::exists(JournalPath(Utf8PathView(directory)).str()));
}

}  // namespace
}  // namespace quwei
