/*
 * Turns pieces of bytes, cut anywhere, into whole lines for TakeLine. Take first completes the
 * sequence that the last piece left in cut_, then passes the valid bytes to TakeValid, which
 * gathers them in line_ up to each line feed, and keeps an unfinished tail in cut_. Finish hands
 * on a last line that has no line feed. Once invalidAt_ is set nothing more is taken until
 * DropSource moves it to dropped_.
 */
#include "cli/utf8_lines.h"

#include <algorithm>

#include "encoding/codepage.h"

namespace quwei::cli {

void Utf8Lines::BeginSource(const Place& start) {
  at_ = start;
  lineNumber_ = 1;
}

Outcome Utf8Lines::Result() const {
  Outcome outcome = LineOutcome();
  for (const Invalid& invalid : dropped_) outcome.messages.push_back(InvalidMessage(invalid));
  if (invalidAt_) {
    outcome.messages.push_back(InvalidMessage(*invalidAt_, "UTF-8", invalidLooksLikeGbk_));
  }
  if (!dropped_.empty() || invalidAt_) outcome.status = 2;
  return outcome;
}

void Utf8Lines::DropSource() {
  if (invalidAt_) dropped_.push_back({*invalidAt_, invalidLooksLikeGbk_});
  invalidAt_.reset();
  invalidLooksLikeGbk_ = false;
  cut_.Clear();
  line_.clear();
  inLine_ = false;
}

bool Utf8Lines::Take(std::string_view piece) {
  if (invalidAt_) return false;
  const Place place = at_;
  at_.offset += piece.size();
  std::string_view bytes = piece;
  if (!cut_.Complete(bytes, [this](std::string_view whole) { TakeValid(whole); })) {
    invalidAt_ = cut_.At();
    invalidLooksLikeGbk_ = LooksLikeGbk(cut_.Bytes());
    return false;
  }
  const std::size_t valid = encoding::ValidUtf8Prefix(bytes);
  TakeValid(bytes.substr(0, valid));
  if (valid < bytes.size()) {
    // at_ is already past the piece, so the offset is counted from place: for a piece at 100, with
    // 2 bytes spent on the kept sequence and 5 valid ones after them, the rest starts at 107.
    const Place restAt = {place.source, place.offset + (piece.size() - bytes.size()) + valid};
    if (!cut_.Keep(bytes.substr(valid), restAt)) {
      invalidAt_ = restAt;  // the line that holds it gives nothing
      invalidLooksLikeGbk_ = LooksLikeGbk(bytes.substr(valid));
      return false;
    }
  }
  return true;
}

bool Utf8Lines::Finish() {
  if (invalidAt_) return false;
  if (!cut_.Empty()) {
    invalidAt_ = cut_.At();  // a sequence that the end of the input cut off
    invalidLooksLikeGbk_ = LooksLikeGbk(cut_.Bytes());
    return false;
  }
  // After "a" and a line feed inLine_ is false, so no empty line is added; "a" alone still gives
  // its line.
  if (inLine_) EndLine();
  return true;
}

void Utf8Lines::TakeValid(std::string_view utf8) {
  while (!utf8.empty()) {
    const std::size_t lineFeed = utf8.find('\n');
    line_.append(utf8.substr(0, std::min(lineFeed, utf8.size())));
    inLine_ = true;
    if (lineFeed == std::string_view::npos) return;
    EndLine();
    utf8.remove_prefix(lineFeed + 1);
  }
}

void Utf8Lines::EndLine() {
  std::string_view line = line_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The line is a view into line_, so line_ may be cleared only after TakeLine has returned.
  TakeLine(line, at_.source, lineNumber_++);
  line_.clear();
  inLine_ = false;
}

}  // namespace quwei::cli
