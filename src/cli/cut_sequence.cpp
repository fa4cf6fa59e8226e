/*
 * Rejoins a UTF-8 sequence split across pieces: Keep stores the cut tail, then Extend feeds it
 * byte by byte, checking again after each.
 */
#include "cli/cut_sequence.h"

#include "encoding/codepage.h"

namespace quwei::cli {

bool CutSequence::Keep(std::string_view rest, const Place& at) {
  bool cutShort = false;
  encoding::ValidUtf8Prefix(rest, &cutShort);
  if (!cutShort) return false;
  bytes_.assign(rest);
  at_ = at;
  return true;
}

CutSequence::Step CutSequence::Extend(std::string_view& piece) {
  for (;;) {
    bool cutShort = false;
    if (encoding::ValidUtf8Prefix(bytes_, &cutShort) == bytes_.size()) return Step::kWhole;
    // The byte that settled it stays in bytes_, already off the piece.
    if (!cutShort) return Step::kInvalid;
    if (piece.empty()) return Step::kCutShort;
    bytes_.push_back(piece.front());
    piece.remove_prefix(1);
  }
}

}  // namespace quwei::cli
