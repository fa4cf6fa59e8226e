#include "cli/read_ahead.h"

#include <utility>

namespace quwei::cli {

ReadAhead::ReadAhead(Reader read, std::size_t pieceSize)
    : read_(std::move(read)), pieceSize_(pieceSize) {
  for (Buffer& buffer : buffers_) buffer.bytes.reset(new char[pieceSize_]);
  thread_ = std::thread([this] { Fill(); });
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Fill() {
  for (std::size_t k = 0;; ++k) {
    Buffer& buffer = buffers_[k % 2];
    {
      // Free once the caller has the piece after it, or has not yet had it at all.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this, &buffer] { return stopping_ || !buffer.full; });
      if (stopping_) return;
    }
    // Outside the lock: the caller works on the other buffer meanwhile.
    std::size_t size = 0;
    bool last = false;
    std::string error;
    while (size < pieceSize_) {
      const long n = read_(buffer.bytes.get() + size, pieceSize_ - size, error);
      if (n <= 0) {
        last = true;
        if (n == 0)
          error.clear();
        else if (error.empty())
          error = "read failed";
        break;
      }
      size += static_cast<std::size_t>(n);
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      buffer.size = size;
      buffer.last = last;
      buffer.error = std::move(error);
      buffer.full = true;
    }
    changed_.notify_all();
    if (last) return;
  }
}

bool ReadAhead::Next(std::string_view& piece, std::string& error) {
  piece = {};
  std::unique_lock<std::mutex> lock(mutex_);
  if (giving_) {
    // The caller is done with the piece it had: its buffer is free for the one after next.
    Buffer& held = buffers_[(given_ - 1) % 2];
    giving_ = false;
    if (held.last) {
      ended_ = true;
      endError_ = std::move(held.error);
    }
    held.full = false;
    changed_.notify_all();
  }
  if (!ended_) {
    Buffer& buffer = buffers_[given_ % 2];
    changed_.wait(lock, [&buffer] { return buffer.full; });
    ++given_;
    if (buffer.size > 0) {
      giving_ = true;
      piece = {buffer.bytes.get(), buffer.size};
      return true;
    }
    ended_ = true;  // nothing more: the end, or a failure
    endError_ = std::move(buffer.error);
    buffer.full = false;
  }
  error = endError_;
  return error.empty();
}

}  // namespace quwei::cli
