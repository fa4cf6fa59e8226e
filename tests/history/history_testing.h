// Helpers of the history tests: an in-memory file that fails on demand, a scratch folder, and
// files read and written whole.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "os/file.h"

namespace quwei::testing {

// A file in memory that behaves as the system's does (a write past the end extends it, a read
// past the end fails) and can be made to fail: at the k-th operation only (a transient fault;
// a failing write may first put down half of its bytes), or at every write beyond a capacity
// (a full disk: the write fills the space left, then fails).
class MemoryFile final : public os::File {
 public:
  explicit MemoryFile(std::string bytes = {}) : bytes_(std::move(bytes)) {}

  std::string bytes_;
  std::int64_t position_ = 0;
  bool closed_ = false;
  int operations_ = 0;  // operations asked for, Close included
  int failAt_ = 0;      // 1-based; 0: never
  bool halfWrite_ = false;
  std::int64_t capacity_ = -1;  // -1: no limit
  int flushes_ = 0;
  std::int64_t lowestWrite_ = INT64_MAX;  // the lowest offset a write has changed

  bool Seek(std::int64_t offset) override {
    if (Fails() || offset < 0) return false;
    position_ = offset;
    return true;
  }
  bool Position(std::int64_t& offset) override {
    if (Fails()) return false;
    offset = position_;
    return true;
  }
  bool Length(std::int64_t& length) override {
    if (Fails()) return false;
    length = Size();
    return true;
  }
  bool Read(char* buffer, std::size_t size) override {
    if (Fails() || position_ + static_cast<std::int64_t>(size) > Size()) return false;
    std::copy_n(bytes_.data() + position_, size, buffer);
    position_ += static_cast<std::int64_t>(size);
    return true;
  }
  bool Write(const char* data, std::size_t size) override {
    const bool injected = Fails();
    if (closed_) return false;
    std::size_t put = size;
    if (injected) put = halfWrite_ ? size / 2 : 0;
    if (capacity_ >= 0) {
      const std::int64_t room = std::max<std::int64_t>(capacity_ - position_, 0);
      put = std::min<std::size_t>(put, static_cast<std::size_t>(room));
    }
    if (put > 0) {
      if (position_ + static_cast<std::int64_t>(put) > Size()) {
        bytes_.resize(static_cast<std::size_t>(position_) + put, '\0');
      }
      std::copy_n(data, put, bytes_.data() + position_);
      lowestWrite_ = std::min(lowestWrite_, position_);
      position_ += static_cast<std::int64_t>(put);
    }
    return put == size;
  }
  bool SetLength(std::int64_t length) override {
    if (Fails() || length < 0 || (capacity_ >= 0 && length > capacity_)) return false;
    bytes_.resize(static_cast<std::size_t>(length), '\0');
    return true;
  }
  bool Flush() override {
    if (Fails()) return false;
    ++flushes_;
    return true;
  }
  void Close() override {
    ++operations_;
    closed_ = true;
  }

 private:
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  // Counts the operation; true if it is the one to fail, or if the file is closed.
  bool Fails() {
    ++operations_;
    return closed_ || operations_ == failAt_;
  }
};

// `size` bytes of every value, 0x00 and 0xFF included: no text at all.
inline std::string NonTextBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    std::error_code ignored;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() /
              ("quwei-history-" + std::to_string(seed()) + std::to_string(seed()));
      if (std::filesystem::create_directory(path_, ignored)) break;
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // The folder as the program directory is given: UTF-8, no trailing separator.
  std::string directory() const {
    const std::u8string utf8 = path_.u8string();
    return std::string(utf8.begin(), utf8.end());
  }
  std::filesystem::path history() const { return path_ / "allbak.txt"; }

 private:
  std::filesystem::path path_;
};

}  // namespace quwei::testing
