// A save in front of a large history, and the recovery of a journal that a save left: their times
// against `cp` of the same file followed by an fsync of the copy, in the same run, the peak disk
// use of the save and of the copy, and the peak memory of a process that does one save.
//
//   history_bench [--dir DIR] [--mib 16,256] [--runs 5]
//   history_bench --one-save DIR        one SaveHistory into DIR/allbak.txt, nothing else
//
// Linux only: it starts `cp` and itself with posix_spawn and reads their peak resident set size
// from wait4.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

// The bytes the disk gives to the files in `dir` (hidden ones included): their allocated blocks.
long long BytesInFolder(const fs::path& dir) {
  long long bytes = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) == 0) bytes += static_cast<long long>(st.st_blocks) * 512;
  }
  return bytes;
}

// Samples BytesInFolder every millisecond while it runs: the most above what was there at the
// start. Counting the folder's own files, not the disk's free space, keeps other programs' writes
// on a shared disk out of the figure.
class DiskUse {
 public:
  explicit DiskUse(fs::path dir)
      : dir_(std::move(dir)), start_(BytesInFolder(dir_)), peak_(start_), thread_([this] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), BytesInFolder(dir_));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  long long Stop() {
    stop_ = true;
    thread_.join();
    return std::max(peak_.load(), BytesInFolder(dir_)) - start_;
  }

 private:
  fs::path dir_;
  long long start_;
  std::atomic<long long> peak_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

double MiB(long long bytes) {
  return static_cast<double>(bytes) / (1 << 20);
}

// The system's files, except that a file's name is never deleted: a save through them leaves its
// journal behind, complete, as a save stopped just before the end would.
class KeepingFile final : public quwei::os::File {
 public:
  explicit KeepingFile(std::unique_ptr<quwei::os::File> file) : file_(std::move(file)) {}
  bool Seek(std::int64_t offset) override { return file_->Seek(offset); }
  bool Position(std::int64_t& offset) override { return file_->Position(offset); }
  bool Length(std::int64_t& length) override { return file_->Length(length); }
  bool Read(char* buffer, std::size_t size) override { return file_->Read(buffer, size); }
  bool Write(const char* data, std::size_t size) override { return file_->Write(data, size); }
  bool SetLength(std::int64_t length) override { return file_->SetLength(length); }
  bool Reserve(std::int64_t length) override { return file_->Reserve(length); }
  bool Flush() override { return file_->Flush(); }
  bool Lock() override { return file_->Lock(); }
  bool Remove() override { return false; }
  void Close() override { file_->Close(); }
  bool Stamp(quwei::os::FileStamp& stamp) override { return file_->Stamp(stamp); }
  quwei::os::FileError Error() const override { return file_->Error(); }

 private:
  std::unique_ptr<quwei::os::File> file_;
};

class KeepingFileSystem final : public quwei::os::FileSystem {
 public:
  std::unique_ptr<quwei::os::File> Open(quwei::Utf8PathView path, quwei::os::Opening how,
                                        quwei::os::FileError* error) override {
    auto file = system_.Open(path, how, error);
    if (!file) return nullptr;
    return std::make_unique<KeepingFile>(std::move(file));
  }
  bool FlushFolder(quwei::Utf8PathView folder) override { return system_.FlushFolder(folder); }
  bool RemoveName(quwei::Utf8PathView, quwei::os::FileError*) override { return false; }
  bool Rename(quwei::Utf8PathView from, quwei::Utf8PathView to) override {
    return system_.Rename(from, to);
  }
  bool FolderExists(quwei::Utf8PathView folder) override { return system_.FolderExists(folder); }
  bool FreeSpace(quwei::Utf8PathView folder, std::int64_t& bytes) override {
    return system_.FreeSpace(folder, bytes);
  }
  quwei::Utf8Path StateFolder(bool make) override { return system_.StateFolder(make); }
  quwei::Utf8Path FullPath(quwei::Utf8PathView path) override { return system_.FullPath(path); }

 private:
  quwei::os::SystemFileSystem system_;
};

int OneSave(const char* dir) {
  quwei::SaveHistory(kText, quwei::Utf8PathView(dir));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one-save") == 0) return OneSave(argv[2]);

  fs::path parent = fs::temp_directory_path();
  std::vector<long> mibs = {16, 256};
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") {
      parent = argv[i + 1];
    } else if (option == "--mib") {
      mibs = ParseList(argv[i + 1]);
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
  const std::string journal = quwei::JournalPath(quwei::Utf8PathView(dir.string())).str();

  std::printf("folder %s, %d runs each, medians\n", dir.c_str(), runs);
  const long idle = RunAndMeasure({self, "--one-save", (dir / "none").string()});
  std::printf("peak RSS of the program without a file to save into: %ld KiB\n\n", idle);

  for (const long mib : mibs) {
    MakeHistory(history, static_cast<std::size_t>(mib));
    std::vector<double> floor, saves, recoveries, saveRatios, recoveryRatios, copyDisk, saveDisk;
    for (int r = 0; r < runs; ++r) {
      fs::remove(copy);
      DiskUse copyUse(dir);
      auto t0 = Clock::now();
      if (RunAndMeasure({"cp", history.string(), copy.string()}) < 0) return 1;
      FsyncFile(copy);
      floor.push_back(Seconds(Clock::now() - t0));
      copyDisk.push_back(MiB(copyUse.Stop()));
      fs::remove(copy);

      DiskUse saveUse(dir);
      t0 = Clock::now();
      if (!quwei::SaveHistory(kText, quwei::Utf8PathView(dir.string())).ok()) return 1;
      saves.push_back(Seconds(Clock::now() - t0));
      saveDisk.push_back(MiB(saveUse.Stop()));

      KeepingFileSystem keeping;
      quwei::SaveHistory(keeping, kText, quwei::Utf8PathView(dir.string()),
                         quwei::os::CurrentTextSystem());
      if (!fs::exists(journal)) return 1;
      quwei::os::SystemFileSystem files;
      t0 = Clock::now();
      if (!quwei::RecoverHistory(files, quwei::Utf8PathView(dir.string())).ok() ||
          fs::exists(journal))
        return 1;
      recoveries.push_back(Seconds(Clock::now() - t0));
      saveRatios.push_back(saves.back() / floor.back());
      recoveryRatios.push_back(recoveries.back() / floor.back());
    }
    const long peak = RunAndMeasure({self, "--one-save", dir.string()});
    std::printf("history of %ld MiB\n", mib);
    std::printf("  cp + fsync of the copy %8.3f s\n", Median(floor));
    std::printf(
        "  save                   %8.3f s   %5.2f x cp+fsync (median of the runs' ratios %.2f)\n",
        Median(saves), Median(saves) / Median(floor), Median(saveRatios));
    std::printf(
        "  recovery               %8.3f s   %5.2f x cp+fsync (median of the runs' ratios %.2f)\n",
        Median(recoveries), Median(recoveries) / Median(floor), Median(recoveryRatios));
    std::printf("  peak disk use: cp %.1f MiB, save %.1f MiB (%.2f x the history)\n",
                Median(copyDisk), Median(saveDisk), Median(saveDisk) / static_cast<double>(mib));
    std::printf("  the save holds the window %s 1 s\n",
                Median(saves) > 1 ? "longer than" : "within");
    std::printf("  peak RSS of a process doing one SaveHistory: %ld KiB\n\n", peak);
  }
  return 0;
}
