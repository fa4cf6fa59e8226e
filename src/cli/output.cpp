#include "cli/output.h"

#include <cstring>
#include <utility>

namespace quwei::cli {
namespace {

constexpr std::size_t kOutputCapacity = 4 << 20;
// Send writes at least this much from where it is: a copy would cost more than the write.
constexpr std::size_t kSentWhole = 64 << 10;

}  // namespace

Output::Output(Writer writer)
    : writer_(std::move(writer)), buffer_(new char[kOutputCapacity]), capacity_(kOutputCapacity) {}

void Output::Grow(std::size_t n) {
  Flush();
  if (n > capacity_) {
    buffer_.reset(new char[n]);
    capacity_ = n;
  }
}

void Output::Write(std::string_view bytes) {
  std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

void Output::Send(std::string_view bytes) {
  if (bytes.size() < kSentWhole) {
    Write(bytes);
    return;
  }
  if (!Flush()) return;
  std::string error;
  if (!writer_(bytes, error)) error_ = error.empty() ? "write failed" : error;
}

bool Output::Flush() {
  if (size_ > 0 && error_.empty()) {
    std::string error;
    if (!writer_({buffer_.get(), size_}, error)) error_ = error.empty() ? "write failed" : error;
  }
  size_ = 0;  // after a failure the rest is dropped: nothing more can be written anyway
  return error_.empty();
}

}  // namespace quwei::cli
