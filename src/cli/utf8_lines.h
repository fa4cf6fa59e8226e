// The modes that answer a line at a time in UTF-8 (--form, --explain): the input cut into whole
// lines of valid UTF-8, each handed on without its LF or CR LF. Each line is held whole. At the
// first invalid sequence of a file the line that holds it gives nothing and the rest of the file
// is skipped; the next file is read again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cut_sequence.h"
#include "cli/filter.h"

namespace quwei::cli {

class Utf8Lines : public Filter {
 public:
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;  // false once invalid UTF-8 is met
  bool Finish() override;
  void DropSource() override;
  // Invalid UTF-8 (exit status 2), after the messages of the mode.
  Outcome Result() const override;

 protected:
  // One whole line, numbered from 1 in its file (`source`).
  virtual void TakeLine(std::string_view line, const std::string& source, std::uint64_t number) = 0;
  virtual Outcome LineOutcome() const { return {}; }

 private:
  void TakeValid(std::string_view utf8);
  void EndLine();

  Place at_;
  std::uint64_t lineNumber_ = 1;
  std::string line_;
  bool inLine_ = false;
  CutSequence cut_;
  std::optional<Place> invalidAt_;
  bool invalidLooksLikeGbk_ = false;
  std::vector<Invalid> dropped_;  // of the files before
};

}  // namespace quwei::cli
