// --gbk: the whole input is one text of code page 936, composed as a whole.
#pragma once

#include <string>
#include <string_view>

#include "cli/filter.h"
#include "cli/gbk_sink.h"

namespace quwei::cli {

// A byte at the end of a piece that may start a character with the next byte waits for it, so
// the characters fall as in one piece.
class ByteQuery final : public Filter {
 public:
  explicit ByteQuery(GbkSink& sink) : sink_(sink) {}
  void BeginSource(const Place&) override {}
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override { return {}; }

 private:
  GbkSink& sink_;
  std::string waiting_;  // a byte left over from the last piece
};

}  // namespace quwei::cli
