// In front of the UTF-8 modes: the byte-order marks of the input.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/filter.h"

namespace quwei::cli {

// A UTF-8 byte-order mark at the start of a file is dropped, and a file that starts with a
// UTF-16 byte-order mark (FF FE, or FE FF) is read as UTF-16 and handed on as UTF-8. A lone
// surrogate, or an odd byte at the end, is not valid UTF-16.
class UnicodeInput final : public Filter {
 public:
  explicit UnicodeInput(std::unique_ptr<Filter> next) : next_(std::move(next)) {}
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  void DropSource() override;
  Outcome Result() const override;

 private:
  enum class Form { kUndecided, kUtf8, kUtf16Le, kUtf16Be };
  bool Decide(bool atEnd);  // from head_; false when invalid
  bool EndSource();
  bool TakeUtf16(std::string_view bytes);

  std::unique_ptr<Filter> next_;
  Form form_ = Form::kUtf8;
  Place start_;
  std::string head_;          // the first bytes of a file, until its form is known
  std::uint64_t offset_ = 0;  // in the current file, of the next byte
  std::string unit_;          // a byte of a UTF-16 code unit that the piece cut off
  char16_t high_ = 0;         // a high surrogate waiting for its low one
  std::uint64_t highAt_ = 0;
  std::string utf8_;
  std::optional<Place> invalidAt_;
  std::vector<Place> dropped_;  // invalid UTF-16 of the files before
};

}  // namespace quwei::cli
