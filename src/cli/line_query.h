// The default mode of quwei-cli: one input line at a time, as the desktop program queries its
// input box.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/filter.h"
#include "cli/output.h"
#include "cli/utf8_compose.h"
#include "cli/workers.h"

namespace quwei::cli {

// UTF-8 in, one result line out per input line (the line without its LF or CR LF, as the
// desktop program would query it after converting it to code page 936), composed straight in
// UTF-8 (utf8_compose.h). Stops at the first invalid UTF-8 sequence; the lines before the one
// that holds it still get their results, and the next file is read again. With `workers`, a large
// piece of whole lines is composed in parts side by side.
class LineQuery final : public Filter {
 public:
  explicit LineQuery(Output& output, Workers* workers = nullptr);
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;  // false once invalid UTF-8 is met
  bool Finish() override;
  void DropSource() override;
  Outcome Result() const override;
  // Where the invalid UTF-8 of the current file starts, once it has been met.
  const std::optional<Place>& InvalidAt() const { return invalidAt_; }

 private:
  // `bytes`, which start at `offset` of the current source and hold no kept bytes: the whole
  // lines in them to the output, the rest to line_ (and a last undecided sequence or CR to
  // carry_). False at invalid UTF-8.
  bool Compose(std::string_view bytes, std::uint64_t offset);
  // A sequence that the last piece cut off, finished from the front of `bytes`.
  bool FinishCarried(std::string_view& bytes, std::uint64_t& offset);
  // Whole lines, the first of them begun in line_, to the output: false at invalid UTF-8.
  bool ComposeLines(std::string_view lines, std::uint64_t offset);
  bool ComposeLinesInParts(std::string_view lines, std::uint64_t offset);
  // Invalid UTF-8 at `offset`, where `bytes` start.
  void MarkInvalid(std::uint64_t offset, std::string_view bytes);

  Output& output_;
  Workers* workers_;
  struct Part {
    char* out = nullptr;
    Utf8Composed composed;
  };
  std::unique_ptr<PartRooms> rooms_;  // made for the first large piece
  std::vector<Part> parts_;           // of each of its slots
  Place at_;                          // of the next byte to come
  std::string carry_;                 // a sequence the last piece cut off, or a CR that ended it
  std::uint64_t carryAt_ = 0;
  std::string line_;             // the result of the current line so far, not sent yet
  bool inLine_ = false;          // some of the current line has been taken
  std::uint64_t lineBytes_ = 0;  // of the current line, taken so far
  bool lineWritten_ = false;     // some of the current line's results have gone out
  std::optional<Place> invalidAt_;
  bool invalidLooksLikeGbk_ = false;
  std::vector<Invalid> dropped_;  // of the files before
};

}  // namespace quwei::cli
