/*
 * Writes each line's block with the separator ahead of it, so that lines with an empty block leave
 * no gap.
 */
#include "cli/name_form.h"

#include "lookup/character_codes.h"

namespace quwei::cli {

void NameForm::TakeLine(std::string_view line, const std::string&, std::uint64_t) {
  const std::string block = lookup::FormBlock(line);
  if (block.empty()) return;
  if (!first_) output_.Write("\n");
  first_ = false;
  output_.Write(block);
}

}  // namespace quwei::cli
