// Helpers of the history tests: in-memory files by name that stop, fail or lose what was not
// flushed, the system's files stopped part-way, a scratch folder, and files read and written whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/scratch_folder.h"
#include "history/history.h"
#include "os/file.h"

namespace quwei::testing {

// Files by name in memory, as a disk and the system's cache hold them: what the running system
// sees, and what is on the disk, which a file's Flush (its data) and FlushFolder (the names)
// bring up to date. The file layer can stop for good from the stopAt-th operation on (a killed
// process), fail at the failAt-th alone (a fault that passes; a failing write may put down half
// its bytes first), or run out of room at a capacity (a full disk: a write fills what is left,
// then fails). PowerCut gives what a disk may hold after the power went.
class MemoryFileSystem final : public os::FileSystem {
 public:
  int operations = 0;  // asked for, Close included
  int stopAt = 0;      // 1-based; 0: never
  int failAt = 0;      // 1-based; 0: never
  bool halfWrite = false;
  std::int64_t capacity = -1;                // all files together; -1: no limit
  std::set<std::string> readOnlyFolders;     // where no name can be made or taken away
  std::string stateFolder = "/state/quwei";  // the user's own; empty: none
  std::set<std::string> goneFolders;         // folders that are not there (moved away)
  bool reserves = true;  // Reserve works; else it is kUnsupported, as on a file system without

  // A file that is there and on the disk.
  void Put(const std::string& path, std::string bytes) {
    auto node = std::make_shared<Node>();
    node->bytes = node->durable = std::move(bytes);
    node->inode = ++lastInode_;
    names_[path] = durableNames_[path] = node;
  }
  // The bytes of all files together: a capacity of this much is a full disk.
  std::int64_t Used() const { return capacity < 0 ? UsedBytes() : capacity - Free(); }
  std::optional<std::string> Get(const std::string& path) const {
    const auto found = names_.find(path);
    if (found == names_.end()) return std::nullopt;
    return found->second->bytes;
  }

  // The same files working again, as the next process finds them (nothing is lost).
  MemoryFileSystem Restarted() const {
    MemoryFileSystem next = Empty();
    for (const auto& [path, node] : names_) next.Keep(path, *node, node->bytes);
    return next;
  }

  // What the disk holds after a power cut: every change since the last flush of its file (of its
  // folder, for the names) kept, dropped, or, for a write, torn at a random length.
  MemoryFileSystem PowerCut(std::mt19937& random) const {
    std::map<std::string, std::shared_ptr<Node>> names = durableNames_;
    for (const NameChange& change : pendingNames_) {
      if (random() % 2 == 0) continue;
      if (change.node) {
        names[change.path] = change.node;
      } else {
        names.erase(change.path);
      }
    }
    MemoryFileSystem next = Empty();
    for (const auto& [path, node] : names) {
      std::string bytes = node->durable;
      for (const Change& change : node->pending) {
        const auto what = random() % 3;
        if (what == 0) continue;  // dropped
        if (!change.write) {
          bytes.resize(static_cast<std::size_t>(change.offset), '\0');
          continue;
        }
        std::size_t size = change.data.size();
        if (what == 2 && size > 0) size = random() % size;  // torn
        const auto at = static_cast<std::size_t>(change.offset);
        if (at + size > bytes.size()) bytes.resize(at + size, '\0');
        std::copy_n(change.data.data(), size, bytes.data() + at);
      }
      next.Keep(path, *node, std::move(bytes));
    }
    return next;
  }

  std::unique_ptr<os::File> Open(Utf8PathView name, os::Opening how,
                                 os::FileError* error) override {
    const std::string path(name.view());
    const auto tell = [&](os::FileError why) {
      if (error) *error = why;
      return nullptr;
    };
    tell(os::FileError::kNone);
    if (Fails()) return tell(os::FileError::kOther);
    auto found = names_.find(path);
    std::shared_ptr<Node> node;
    if (found != names_.end()) {
      if (how == os::Opening::kCreateNew) return tell(os::FileError::kExists);
      node = found->second;
    } else if (how == os::Opening::kExisting || how == os::Opening::kOwnExisting) {
      return tell(os::FileError::kMissing);
    } else if (readOnlyFolders.contains(Folder(path))) {
      return tell(os::FileError::kDenied);
    } else {
      node = std::make_shared<Node>();
      node->inode = ++lastInode_;
      names_[path] = node;
      pendingNames_.push_back({path, node});
    }
    return std::make_unique<OpenFile>(*this, path, node);
  }

  bool FlushFolder(Utf8PathView) override {
    if (Fails()) return false;
    durableNames_ = names_;
    pendingNames_.clear();
    return true;
  }

  bool RemoveName(Utf8PathView name, os::FileError* error) override {
    const std::string path(name.view());
    if (error) *error = os::FileError::kOther;
    if (Fails()) return false;
    if (readOnlyFolders.contains(Folder(path))) {
      if (error) *error = os::FileError::kDenied;
      return false;
    }
    if (names_.erase(path) == 0) return false;
    pendingNames_.push_back({path, nullptr});
    return true;
  }

  bool Rename(Utf8PathView fromName, Utf8PathView toName) override {
    const std::string from(fromName.view()), to(toName.view());
    if (Fails() || readOnlyFolders.contains(Folder(from)) || names_.contains(to)) return false;
    const auto found = names_.find(from);
    if (found == names_.end()) return false;
    const std::shared_ptr<Node> node = found->second;
    names_.erase(found);
    names_[to] = node;
    pendingNames_.push_back({from, nullptr});
    pendingNames_.push_back({to, node});
    return true;
  }

  bool FolderExists(Utf8PathView folder) override {
    return !goneFolders.contains(std::string(folder.view()));
  }

  bool FreeSpace(Utf8PathView, std::int64_t& bytes) override {
    if (capacity < 0) return false;
    bytes = Free();
    return true;
  }

  Utf8Path StateFolder(bool) override { return Utf8Path(stateFolder); }
  Utf8Path FullPath(Utf8PathView path) override { return Utf8Path(path); }

 private:
  struct Change {
    bool write;           // else a length change to `offset`
    std::int64_t offset;  // where the write went, or the new length
    std::string data;
  };
  struct Node {
    std::string bytes;    // as the system sees them
    std::string durable;  // as the disk holds them
    std::vector<Change> pending;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;  // counts the changes
  };
  struct NameChange {
    std::string path;
    std::shared_ptr<Node> node;  // null: the name was deleted
  };

  class OpenFile final : public os::File {
   public:
    OpenFile(MemoryFileSystem& files, std::string path, std::shared_ptr<Node> node)
        : files_(files), path_(std::move(path)), node_(std::move(node)) {}
    bool Seek(std::int64_t offset) override {
      if (files_.Fails() || closed_ || offset < 0) return false;
      position_ = offset;
      return true;
    }
    bool Position(std::int64_t& offset) override {
      if (files_.Fails() || closed_) return false;
      offset = position_;
      return true;
    }
    bool Length(std::int64_t& length) override {
      if (files_.Fails() || closed_) return false;
      length = static_cast<std::int64_t>(node_->bytes.size());
      return true;
    }
    bool Read(char* buffer, std::size_t size) override {
      if (files_.Fails() || closed_ ||
          position_ + static_cast<std::int64_t>(size) >
              static_cast<std::int64_t>(node_->bytes.size())) {
        return false;
      }
      std::copy_n(node_->bytes.data() + position_, size, buffer);
      position_ += static_cast<std::int64_t>(size);
      return true;
    }
    bool Write(const char* data, std::size_t size) override {
      const bool injected = files_.Fails();
      if (closed_ || (injected && files_.Stopped())) return false;
      std::size_t put = injected ? (files_.halfWrite ? size / 2 : 0) : size;
      if (files_.capacity >= 0) {
        const std::int64_t end = static_cast<std::int64_t>(node_->bytes.size()) + files_.Free();
        put = static_cast<std::size_t>(
            std::clamp<std::int64_t>(end - position_, 0, static_cast<std::int64_t>(put)));
      }
      if (put > 0) {
        const auto at = static_cast<std::size_t>(position_);
        if (at + put > node_->bytes.size()) node_->bytes.resize(at + put, '\0');
        std::copy_n(data, put, node_->bytes.data() + at);
        node_->pending.push_back({true, position_, std::string(data, put)});
        ++node_->modified;
        position_ += static_cast<std::int64_t>(put);
      }
      if (put != size) error_ = injected ? os::FileError::kOther : os::FileError::kNoSpace;
      return put == size;
    }
    bool SetLength(std::int64_t length) override {
      if (files_.Fails() || closed_ || length < 0) return false;
      if (files_.capacity >= 0 &&
          length > static_cast<std::int64_t>(node_->bytes.size()) + files_.Free()) {
        return false;
      }
      files_.Resize(*node_, length);
      return true;
    }
    // One step, as fallocate: the new length and its room, or nothing.
    bool Reserve(std::int64_t length) override {
      if (files_.Fails() || closed_) return false;
      if (!files_.reserves) {
        error_ = os::FileError::kUnsupported;
        return false;
      }
      if (length <= static_cast<std::int64_t>(node_->bytes.size())) return true;
      if (files_.capacity >= 0 &&
          length > static_cast<std::int64_t>(node_->bytes.size()) + files_.Free()) {
        error_ = os::FileError::kNoSpace;
        return false;
      }
      files_.Resize(*node_, length);
      return true;
    }
    bool Flush() override {
      if (files_.Fails() || closed_) return false;
      node_->durable = node_->bytes;
      node_->pending.clear();
      return true;
    }
    bool Lock() override { return !files_.Fails() && !closed_; }
    bool Remove() override {
      if (files_.Fails() || closed_) return false;
      const auto found = files_.names_.find(path_);
      if (found == files_.names_.end() || found->second != node_) return false;
      files_.names_.erase(found);
      files_.pendingNames_.push_back({path_, nullptr});
      return true;
    }
    void Close() override {
      ++files_.operations;
      closed_ = true;
    }
    bool Stamp(os::FileStamp& stamp) override {
      if (files_.Fails() || closed_) return false;
      stamp = {1, node_->inode, node_->modified};
      return true;
    }
    os::FileError Error() const override { return error_; }

   private:
    os::FileError error_ = os::FileError::kOther;
    MemoryFileSystem& files_;
    std::string path_;
    std::shared_ptr<Node> node_;
    std::int64_t position_ = 0;
    bool closed_ = false;
  };

  // Counts the operation; true if it is to fail.
  bool Fails() {
    ++operations;
    return Stopped() || operations == failAt;
  }
  bool Stopped() const { return stopAt > 0 && operations >= stopAt; }
  std::int64_t UsedBytes() const {
    std::int64_t used = 0;
    for (const auto& [path, node] : names_) used += static_cast<std::int64_t>(node->bytes.size());
    return used;
  }
  std::int64_t Free() const { return std::max<std::int64_t>(capacity - UsedBytes(), 0); }
  static void Resize(Node& node, std::int64_t length) {
    node.bytes.resize(static_cast<std::size_t>(length), '\0');
    node.pending.push_back({false, length, {}});
    ++node.modified;
  }
  static std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  // The same settings, no files.
  MemoryFileSystem Empty() const {
    MemoryFileSystem next;
    next.readOnlyFolders = readOnlyFolders;
    next.stateFolder = stateFolder;
    next.goneFolders = goneFolders;
    next.reserves = reserves;
    next.lastInode_ = lastInode_;
    return next;
  }
  // A file as `node` is, with `bytes`, there and on the disk.
  void Keep(const std::string& path, const Node& node, std::string bytes) {
    auto kept = std::make_shared<Node>();
    kept->bytes = kept->durable = std::move(bytes);
    kept->inode = node.inode;
    kept->modified = node.modified;
    names_[path] = durableNames_[path] = kept;
  }

  std::map<std::string, std::shared_ptr<Node>> names_;
  std::map<std::string, std::shared_ptr<Node>> durableNames_;
  std::vector<NameChange> pendingNames_;
  std::uint64_t lastInode_ = 0;
};

// The system's files, stopped for good from the stopAt-th operation on, as a killed process is.
class StoppingFileSystem final : public os::FileSystem {
 public:
  explicit StoppingFileSystem(int stopAt) : stopAt_(stopAt) {}

  std::unique_ptr<os::File> Open(Utf8PathView path, os::Opening how,
                                 os::FileError* error) override {
    if (Stopped()) return nullptr;
    auto file = system_.Open(path, how, error);
    if (!file) return nullptr;
    return std::make_unique<StoppingFile>(*this, std::move(file));
  }
  bool FlushFolder(Utf8PathView folder) override {
    return !Stopped() && system_.FlushFolder(folder);
  }
  bool RemoveName(Utf8PathView path, os::FileError* error) override {
    return !Stopped() && system_.RemoveName(path, error);
  }
  bool Rename(Utf8PathView from, Utf8PathView to) override {
    return !Stopped() && system_.Rename(from, to);
  }
  bool FolderExists(Utf8PathView folder) override { return system_.FolderExists(folder); }
  bool FreeSpace(Utf8PathView folder, std::int64_t& bytes) override {
    return system_.FreeSpace(folder, bytes);
  }
  Utf8Path StateFolder(bool make) override { return system_.StateFolder(make); }
  Utf8Path FullPath(Utf8PathView path) override { return system_.FullPath(path); }

 private:
  class StoppingFile final : public os::File {
   public:
    StoppingFile(StoppingFileSystem& files, std::unique_ptr<os::File> file)
        : files_(files), file_(std::move(file)) {}
    bool Seek(std::int64_t offset) override { return !files_.Stopped() && file_->Seek(offset); }
    bool Position(std::int64_t& offset) override {
      return !files_.Stopped() && file_->Position(offset);
    }
    bool Length(std::int64_t& length) override {
      return !files_.Stopped() && file_->Length(length);
    }
    bool Read(char* buffer, std::size_t size) override {
      return !files_.Stopped() && file_->Read(buffer, size);
    }
    bool Write(const char* data, std::size_t size) override {
      return !files_.Stopped() && file_->Write(data, size);
    }
    bool SetLength(std::int64_t length) override {
      return !files_.Stopped() && file_->SetLength(length);
    }
    bool Reserve(std::int64_t length) override {
      return !files_.Stopped() && file_->Reserve(length);
    }
    os::FileError Error() const override { return file_->Error(); }
    bool Flush() override { return !files_.Stopped() && file_->Flush(); }
    bool Lock() override { return !files_.Stopped() && file_->Lock(); }
    bool Remove() override { return !files_.Stopped() && file_->Remove(); }
    void Close() override { file_->Close(); }
    bool Stamp(os::FileStamp& stamp) override { return !files_.Stopped() && file_->Stamp(stamp); }

   private:
    StoppingFileSystem& files_;
    std::unique_ptr<os::File> file_;
  };

  bool Stopped() { return ++operations_ >= stopAt_; }

  os::SystemFileSystem system_;
  int stopAt_;
  int operations_ = 0;
};

// Whether `journal` is written whole, `whole` bytes: once its trailer's checksum (bytes 56 to 63
// of it) is there, for the trailer's place holds the magic value and zeros from the first write.
inline bool IsWholeJournal(std::string_view journal, std::size_t whole) {
  return journal.size() == whole && journal.find_first_not_of('\0', whole - 24) < whole - 16;
}

// The journal that a save of `text` (in code page 936) in front of the history `old` leaves when it
// stops right after writing its journal whole: the new content and the trailer. Made by real
// saves in `directory`, so that it belongs to the history there, which holds `old` afterwards.
inline std::string WholeJournal(std::string_view directory, const std::string& old,
                                std::string_view text) {
  const std::size_t whole = old.size() + text.size() + kHistoryBlockEnd.size() + 80;
  const std::filesystem::path history(std::u8string(directory.begin(), directory.end()));
  const std::string journalName = JournalPath(Utf8PathView(directory)).str();
  const std::filesystem::path journalPath(std::u8string(journalName.begin(), journalName.end()));
  for (int k = 1; k < 1000; ++k) {
    {
      std::ofstream out(history / "allbak.txt", std::ios::binary | std::ios::trunc);
      out << old;
    }
    std::filesystem::remove(journalPath);
    StoppingFileSystem files(k);
    SaveHistory(files, text, Utf8PathView(directory), os::TextSystem::kCodePage936);
    std::ifstream in(journalPath, std::ios::binary);
    const std::string journal((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (IsWholeJournal(journal, whole)) return journal;
  }
  return {};
}

// `size` bytes of every value, 0x00 and 0xFF included: no text at all.
inline std::string NonTextBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A history's folder of its own (under the system's temporary folder, or under `parent`), removed
// with everything in it at the end.
class HistoryFolder : public ScratchFolder {
 public:
  explicit HistoryFolder(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : ScratchFolder(parent, "quwei-history") {}
  // The folder as the program directory is given: UTF-8, no trailing separator.
  std::string directory() const {
    const std::u8string utf8 = path().u8string();
    return std::string(utf8.begin(), utf8.end());
  }
  std::filesystem::path history() const { return path() / "allbak.txt"; }
};

}  // namespace quwei::testing
