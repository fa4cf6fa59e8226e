// --explain: every reading of each code in the input (as a 区位码, 国标码, 机内码 and telegraph
// code of each book, with the steps and why it is not the others), and every code of each
// character, the steps the other way. Never a guess between the readings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/utf8_lines.h"

namespace quwei::cli {

// The text of lookup/character_codes.h's Explain, an empty line between two explanations. A
// token that is no code, or a code that means nothing in any form, is reported after the output
// with its file and line (exit status 1).
class CodeExplainer final : public Utf8Lines {
 public:
  explicit CodeExplainer(Output& output) : output_(output) {}
  static constexpr std::size_t kMaxMessages = 100;

 private:
  void TakeLine(std::string_view line, const std::string& source, std::uint64_t number) override;
  Outcome LineOutcome() const override;

  Output& output_;
  bool first_ = true;
  std::vector<std::string> errors_;
  std::uint64_t errorCount_ = 0;
};

}  // namespace quwei::cli
