#include "cli/gbk_sink.h"

#include <cstring>

#include "encoding/codepage.h"
#include "lookup/query.h"
#include "lookup/zone_code_table.h"

namespace quwei::cli {
namespace {

constexpr std::size_t kStagingCapacity = 1 << 20;

// The most that ComposeSome writes for `n` input bytes: 8 table bytes and a space for every
// character of two bytes, a space for every character of one.
constexpr std::size_t MaxComposedSize(std::size_t n) {
  return (n + 1) / 2 * (static_cast<std::size_t>(lookup::kEntrySize) + 1);
}

class Raw final : public GbkSink {
 public:
  explicit Raw(Output& output) : output_(output) {}
  char* Reserve(std::size_t n) override { return output_.Reserve(n); }
  void Commit(std::size_t n) override { output_.Commit(n); }
  bool Flush() override { return output_.Flush(); }
  void Send(std::string_view gbk) override { output_.Send(gbk); }
  void WriteUtf8(std::string_view utf8) override { output_.Write(encoding::GbkFromUtf8(utf8)); }

 private:
  Output& output_;
};

// Keeps code page 936 text and converts it in large pieces. Everything put here is whole
// characters (result pieces, spaces, line feeds, characters of codes), so a piece converts as
// it would within the whole.
class ToUtf8 final : public GbkSink {
 public:
  explicit ToUtf8(Output& output)
      : output_(output), buffer_(new char[kStagingCapacity]), capacity_(kStagingCapacity) {}

  char* Reserve(std::size_t n) override {
    if (size_ + n > capacity_) Drain();
    if (n > capacity_) {
      buffer_.reset(new char[n]);
      capacity_ = n;
    }
    return buffer_.get() + size_;
  }
  void Commit(std::size_t n) override { size_ += n; }
  bool Flush() override {
    Drain();
    return output_.Flush();
  }
  void WriteUtf8(std::string_view utf8) override {
    Drain();
    output_.Write(utf8);
  }

 private:
  void Drain() {
    if (size_ == 0) return;
    char* out = output_.Reserve(encoding::kUtf8PerGbkByte * size_);
    output_.Commit(encoding::Utf8FromGbkInto({buffer_.get(), size_}, out));
    size_ = 0;
  }

  Output& output_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace

void GbkSink::Write(std::string_view gbk) {
  std::memcpy(Reserve(gbk.size()), gbk.data(), gbk.size());
  Commit(gbk.size());
}

std::unique_ptr<GbkSink> RawSink(Output& output) {
  return std::make_unique<Raw>(output);
}
std::unique_ptr<GbkSink> Utf8Sink(Output& output) {
  return std::make_unique<ToUtf8>(output);
}

std::size_t ComposeTo(GbkSink& sink, std::string_view gbk, bool atEnd) {
  if (gbk.empty()) return 0;
  char* out = sink.Reserve(MaxComposedSize(gbk.size()));
  const lookup::ComposedPart part = lookup::ComposeSome(gbk, out, atEnd);
  sink.Commit(part.written);
  return part.read;
}

}  // namespace quwei::cli
