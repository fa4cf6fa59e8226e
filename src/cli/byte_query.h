// --gbk: the whole input is one text of code page 936, composed as a whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/filter.h"
#include "cli/gbk_sink.h"
#include "cli/workers.h"

namespace quwei::cli {

// A byte at the end of a piece that may start a character with the next byte waits for it, so
// the characters fall as in one piece. With `workers`, a large piece is composed in parts side by
// side, cut after line feeds (where a character always starts).
class ByteQuery final : public Filter {
 public:
  explicit ByteQuery(GbkSink& sink, Workers* workers = nullptr) : sink_(sink), workers_(workers) {}
  void BeginSource(const Place&) override {}
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override { return {}; }

 private:
  // Composes the whole characters of `bytes` that end with its last line feed, in parts, and
  // takes them off it.
  void ComposeInParts(std::string_view& bytes);

  GbkSink& sink_;
  Workers* workers_;
  struct Part {
    char* out = nullptr;
    std::size_t written = 0;
  };
  std::unique_ptr<PartRooms> rooms_;  // made for the first large piece
  std::vector<Part> parts_;           // of each of its slots
  std::string waiting_;               // a byte left over from the last piece
};

}  // namespace quwei::cli
