// A UTF-8 sequence that the end of one piece of input cut off, kept with its place until the
// next piece finishes it: the one way of the modes that read UTF-8 in pieces (line_query,
// code_table).
#pragma once

#include <string>
#include <string_view>

#include "cli/filter.h"

namespace quwei::cli {

class CutSequence {
 public:
  bool Empty() const { return bytes_.empty(); }
  // The place of the first byte kept.
  const Place& At() const { return at_; }
  // The bytes kept, and once Complete has found them not valid, the byte that tells.
  std::string_view Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

  // Keeps `rest`, what follows the longest valid prefix of a piece, which starts at `at`, when it
  // is the valid start of a sequence that the end of the piece cut off; false when it is not.
  bool Keep(std::string_view rest, const Place& at);

  // When a sequence is kept: adds bytes from the front of `piece`, and takes them off it, until
  // the sequence is whole, then hands it to `take` and keeps it no longer; when the piece runs out
  // first, it is kept still. False when it turns out not valid (At says where it starts).
  template <typename Take>
  bool Complete(std::string_view& piece, Take take) {
    if (bytes_.empty()) return true;
    const Step step = Extend(piece);
    if (step == Step::kWhole) {
      take(std::string_view(bytes_));
      bytes_.clear();
    }
    return step != Step::kInvalid;
  }

 private:
  enum class Step { kWhole, kCutShort, kInvalid };
  Step Extend(std::string_view& piece);

  std::string bytes_;
  Place at_;
};

}  // namespace quwei::cli
