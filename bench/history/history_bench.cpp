// A save in front of a large history: its time against `cp` of the same file in the same run,
// for several move-buffer sizes, and the peak memory of a process that does one save.
//
//   history_bench [--dir DIR] [--mib 16,256] [--runs 5] [--buffers 4096,65536,...]
//   history_bench --one-save DIR        one SaveHistory into DIR/allbak.txt, nothing else
//
// Linux only: it starts `cp` and itself with posix_spawn and reads their peak resident set size
// from wait4.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "history/history.h"
#include "os/file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 啊(1601) in code page 936: a block as a query leaves it.
const std::string kText = "\xB0\xA1(1601) ";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<long> ParseList(const char* text) {
  std::vector<long> values;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    values.push_back(std::strtol(p, &end, 10));
    p = *end == ',' ? end + 1 : end;
    if (end == p && *p) break;
  }
  return values;
}

// Starts argv[0] (looked up on PATH) and waits; the child's peak RSS in KiB, or -1 on failure.
long RunAndMeasure(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

void MakeHistory(const fs::path& path, std::size_t mib) {
  std::vector<char> chunk(1 << 20);
  std::mt19937 random(42);
  for (char& c : chunk) c = static_cast<char>(random() & 0xFF);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  for (std::size_t i = 0; i < mib; ++i) {
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::exit(1);
  }
  fsync(fd);
  close(fd);
}

void FsyncFile(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// One save through a move buffer of `size` bytes: what SaveHistory does with its own buffer.
bool SaveWithBuffer(const fs::path& dir, std::vector<char>& buffer) {
  quwei::os::SystemFile file;
  if (!file.OpenForUpdate(quwei::HistoryPath(dir.string()))) return false;
  const std::string block = kText + std::string(quwei::kHistoryBlockEnd);
  const bool ok = file.Seek(0) && quwei::InsertBytes(file, block, buffer);
  file.Close();
  return ok;
}

int OneSave(const char* dir) {
  quwei::SaveHistory(kText, dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one-save") == 0) return OneSave(argv[2]);

  fs::path parent = fs::temp_directory_path();
  std::vector<long> mibs = {16, 256};
  std::vector<long> buffers = {4096, 16384, 65536, 262144, 1048576};
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") {
      parent = argv[i + 1];
    } else if (option == "--mib") {
      mibs = ParseList(argv[i + 1]);
    } else if (option == "--buffers") {
      buffers = ParseList(argv[i + 1]);
    } else if (option == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  fs::create_directories(parent);
  const quwei::testing::ScratchFolder scratch(parent, "quwei-history-bench");
  const fs::path& dir = scratch.path();
  const fs::path history = dir / "allbak.txt";
  const fs::path copy = dir / "copy";
  const std::string self = fs::canonical("/proc/self/exe").string();

  std::printf("folder %s, %d runs each, medians; buffer used by SaveHistory: %zu bytes\n",
              dir.c_str(), runs, quwei::kMoveBufferSize);
  const long idle = RunAndMeasure({self, "--one-save", (dir / "none").string()});
  std::printf("peak RSS of the program without a file to save into: %ld KiB\n\n", idle);

  for (const long mib : mibs) {
    MakeHistory(history, static_cast<std::size_t>(mib));
    std::vector<double> cp, cpSync;
    std::vector<std::vector<double>> saves(buffers.size());
    for (int r = 0; r < runs; ++r) {
      fs::remove(copy);
      auto t0 = Clock::now();
      if (RunAndMeasure({"cp", history.string(), copy.string()}) < 0) return 1;
      auto t1 = Clock::now();
      FsyncFile(copy);
      auto t2 = Clock::now();
      cp.push_back(Seconds(t1 - t0));
      cpSync.push_back(Seconds(t2 - t0));
      fs::remove(copy);
      for (std::size_t b = 0; b < buffers.size(); ++b) {
        std::vector<char> buffer(static_cast<std::size_t>(buffers[b]));
        t0 = Clock::now();
        if (!SaveWithBuffer(dir, buffer)) return 1;  // flushes to the disk, as every save does
        saves[b].push_back(Seconds(Clock::now() - t0));
      }
    }
    const long peak = RunAndMeasure({self, "--one-save", dir.string()});
    std::printf("history of %ld MiB\n", mib);
    std::printf("  cp                 %8.3f s\n", Median(cp));
    std::printf("  cp + fsync         %8.3f s\n", Median(cpSync));
    for (std::size_t b = 0; b < buffers.size(); ++b) {
      std::printf("  save, %7ld B buffer %7.3f s   %5.2f x cp   %5.2f x cp+fsync\n", buffers[b],
                  Median(saves[b]), Median(saves[b]) / Median(cp),
                  Median(saves[b]) / Median(cpSync));
    }
    std::printf("  peak RSS of a process doing one SaveHistory: %ld KiB\n\n", peak);
  }
  return 0;
}
