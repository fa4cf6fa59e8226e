// A file read ahead of its use: while the caller works on one piece, a thread of its own reads the
// next one into a second buffer, so that the kernel's copy of the input overlaps the work on it.
// For files, whose reads never wait on a writer; a pipe or a terminal is read as it comes.
// Standard library only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quwei::cli {

class ReadAhead {
 public:
  // Reads up to `size` bytes into `buffer`: the number read, 0 at the end, -1 with `error` set.
  using Reader = std::function<long(char* buffer, std::size_t size, std::string& error)>;
  // Pieces of `pieceSize` bytes (less only at the end), read by `read` from the start on.
  ReadAhead(Reader read, std::size_t pieceSize);
  ~ReadAhead();  // stops reading ahead, once the read under way has returned
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece, valid until the next call: its bytes (none at the end), or false with
  // `error` set when reading failed (everything before was given).
  bool Next(std::string_view& piece, std::string& error);

 private:
  void Fill();  // the reading thread

  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool full = false;  // read, not yet given
    bool last = false;  // the end, or a failure, follows its bytes
    std::string error;  // the failure, if one came
  };
  Reader read_;
  std::size_t pieceSize_;
  Buffer buffers_[2];
  std::size_t given_ = 0;  // the pieces given to the caller
  bool giving_ = false;    // the caller holds buffers_[(given_ - 1) % 2]
  bool ended_ = false;     // the last piece has been given
  std::string endError_;   // what ended the reading, if it failed
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace quwei::cli
