/*
 * Writes each input line's explanation to the output at once, while its problems wait in errors_
 * until LineOutcome turns them into messages and a status.
 */
#include "cli/code_explainer.h"

#include "lookup/character_codes.h"

namespace quwei::cli {

void CodeExplainer::TakeLine(std::string_view line, const std::string& source,
                             std::uint64_t number) {
  const lookup::Explanation explanation = lookup::Explain(line);
  if (!explanation.text.empty()) {
    // A line without text leaves first_ as it is, so blank input at the start brings no separator.
    if (!first_) output_.Write("\n");
    first_ = false;
    output_.Write(explanation.text);
  }
  for (const std::string& problem : explanation.problems) {
    ++errorCount_;
    if (errors_.size() < kMaxMessages) {
      errors_.push_back(source + ":" + std::to_string(number) + ": " + problem);
    }
  }
}

Outcome CodeExplainer::LineOutcome() const {
  Outcome outcome;
  if (errorCount_ == 0) return outcome;
  outcome.status = 1;
  outcome.messages = errors_;
  // With 103 problems, errors_ holds 100 and this message counts the other 3.
  if (errorCount_ > errors_.size()) {
    outcome.messages.push_back("and " + std::to_string(errorCount_ - errors_.size()) +
                               " more tokens that are no code");
  }
  return outcome;
}

}  // namespace quwei::cli
