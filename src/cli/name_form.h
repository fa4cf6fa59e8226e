// --form: for each input line (a name), the block to fill in a form by hand: each character with
// its 区位码 as forms want it (0000 outside GB 2312) and its two telegraph codes, then the notes.
#pragma once

#include "cli/output.h"
#include "cli/utf8_lines.h"

namespace quwei::cli {

// Blocks as lookup/character_codes.h's FormBlock makes them, an empty line between two; a line
// with no character but spaces gives none.
class NameForm final : public Utf8Lines {
 public:
  explicit NameForm(Output& output) : output_(output) {}

 private:
  void TakeLine(std::string_view line, const std::string& source, std::uint64_t number) override;

  Output& output_;
  bool first_ = true;
};

}  // namespace quwei::cli
