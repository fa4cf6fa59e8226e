// The default mode of quwei-cli: one input line at a time, as the desktop program queries its
// input box.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cut_sequence.h"
#include "cli/filter.h"
#include "cli/gbk_sink.h"

namespace quwei::cli {

// UTF-8 in, each line (without its LF or CR LF) converted to code page 936 and composed, one
// result line out per input line. Stops at the first invalid UTF-8 sequence of a file; the
// next file is read again.
class LineQuery final : public Filter {
 public:
  explicit LineQuery(GbkSink& sink);
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;  // false once invalid UTF-8 is met
  bool Finish() override;
  void DropSource() override;
  Outcome Result() const override;
  // Where the invalid UTF-8 of the current file starts, once it has been met.
  const std::optional<Place>& InvalidAt() const { return invalidAt_; }

 private:
  void TakeGbk(std::string_view gbk);
  void Continue(std::string_view gbk);  // more of the current line, no line end in it
  // The rest of the current line, up to its LF (whose CR, if any, is no part of the line), or up
  // to the end of the input.
  void EndLine(std::string_view gbk, bool atLineFeed);

  GbkSink& sink_;
  Place at_;                     // of the next byte to come
  std::unique_ptr<char[]> gbk_;  // the conversion of one piece
  std::size_t gbkCapacity_ = 0;
  std::string line_;          // the current line's bytes not composed yet, from a character on
  bool inLine_ = false;       // some of the current line has been taken
  bool lineWritten_ = false;  // and some of its results written
  CutSequence cut_;
  std::optional<Place> invalidAt_;
  bool invalidLooksLikeGbk_ = false;
  std::vector<Invalid> dropped_;  // of the files before
};

}  // namespace quwei::cli
