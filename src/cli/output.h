// quwei-cli's buffered standard output: large writes, and the first failure kept. Knows nothing
// of the modes or of code pages.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quwei::cli {

class Output {
 public:
  // Sends bytes on (to standard output); false, with a message, when it cannot.
  using Writer = std::function<bool(std::string_view bytes, std::string& error)>;
  explicit Output(Writer writer);

  // Room for `n` more bytes at the end of the buffer; Commit says how many were written there.
  char* Reserve(std::size_t n) {
    if (size_ + n > capacity_) Grow(n);
    return buffer_.get() + size_;
  }
  void Commit(std::size_t n) { size_ += n; }
  void Write(std::string_view bytes);
  // As Write, but a large `bytes` goes out from where it is, without a copy into the buffer.
  void Send(std::string_view bytes);
  bool Flush();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  void Grow(std::size_t n);  // flushes, and makes room for `n` bytes

  Writer writer_;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: every byte is written before it is sent
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::string error_;
};

}  // namespace quwei::cli
