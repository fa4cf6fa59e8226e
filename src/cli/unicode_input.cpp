// The byte-order marks of the input: UTF-8's dropped, UTF-16's followed.
#include "cli/unicode_input.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"

#include <algorithm>

namespace quwei::cli {
namespace {

// The three marks differ in their first byte, so at most one of them can still match what has been
// read.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

}  // namespace

// next_ is not told of the new source here: Decide does that, once it knows how many bytes the
// mark takes.
void UnicodeInput::BeginSource(const Place& start) {
  // The file before ended in the middle of a UTF-16 character: that is told, and this one read.
  if (!EndSource()) DropSource();
  start_ = start;
  offset_ = start.offset;
  form_ = Form::kUndecided;
}

Outcome UnicodeInput::Result() const {
  Outcome outcome = next_->Result();
  std::vector<std::string> mine;
  // These places go ahead of the messages of next_, whatever the order of the files.
  for (const Place& at : dropped_) mine.push_back(InvalidMessage(at, "UTF-16"));
  if (invalidAt_) mine.push_back(InvalidMessage(*invalidAt_, "UTF-16"));
  if (mine.empty()) return outcome;
  outcome.messages.insert(outcome.messages.begin(), mine.begin(), mine.end());
  outcome.status = std::max(outcome.status, 2);
  return outcome;
}

// Invalid UTF-16 here, or invalid UTF-8 further on: either way the file is done with.
void UnicodeInput::DropSource() {
  if (invalidAt_) dropped_.push_back(*invalidAt_);
  invalidAt_.reset();
  high_ = 0;
  unit_.clear();
  head_.clear();
  // With the form settled and nothing held, the next EndSource finds no fault to report twice.
  form_ = Form::kUtf8;
  next_->DropSource();
}

// The end of a file: a form still undecided is decided on what there is; UTF-16 must end whole.
bool UnicodeInput::EndSource() {
  if (invalidAt_) return false;
  if (form_ == Form::kUndecided) return Decide(/*atEnd=*/true);
  if (form_ == Form::kUtf16Le || form_ == Form::kUtf16Be) {
    // A waiting high surrogate lies before any odd byte, so its place is the one reported.
    if (high_ != 0) {
      invalidAt_ = {start_.source, highAt_};
    } else if (!unit_.empty()) {
      // offset_ already counts the held byte: after a mark and three more bytes it is 5, and the
      // odd byte is at 4.
      invalidAt_ = {start_.source, offset_ - unit_.size()};
    }
    high_ = 0;
    unit_.clear();
    form_ = Form::kUtf8;
  }
  return !invalidAt_;
}

// Runs after each byte added to head_, and once more at the end of the source. EF BB 41 fits no
// mark at its third byte, so all three go on as UTF-8; an empty source also becomes UTF-8, and
// next_ still gets its BeginSource.
bool UnicodeInput::Decide(bool atEnd) {
  const auto couldStart = [this](std::string_view mark) {
    return head_.size() < mark.size() && mark.compare(0, head_.size(), head_) == 0;
  };
  if (!atEnd && (couldStart(kUtf8Mark) || couldStart(kUtf16LeMark) || couldStart(kUtf16BeMark))) {
    return true;  // more bytes will tell
  }
  std::string head;
  head.swap(head_);
  std::string_view rest = head;
  std::size_t mark = 0;
  if (rest.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    form_ = Form::kUtf8;
    mark = kUtf8Mark.size();
  } else if (rest.substr(0, 2) == kUtf16LeMark || rest.substr(0, 2) == kUtf16BeMark) {
    form_ = head[0] == '\xFF' ? Form::kUtf16Le : Form::kUtf16Be;
    mark = 2;
  } else {
    form_ = Form::kUtf8;
  }
  rest.remove_prefix(mark);
  // Places count from the start of the file, so the dropped mark is added to the offset.
  next_->BeginSource({start_.source, start_.offset + mark});
  offset_ = start_.offset + mark;
  return rest.empty() || Take(rest);
}

bool UnicodeInput::Take(std::string_view bytes) {
  if (invalidAt_) return false;
  if (form_ == Form::kUndecided) {
    // One byte at a time, so that head_ takes nothing beyond a mark and the rest of the piece is
    // read in the form just chosen.
    while (form_ == Form::kUndecided && !bytes.empty()) {
      head_.push_back(bytes.front());
      bytes.remove_prefix(1);
      if (!Decide(/*atEnd=*/false)) return false;
    }
    if (bytes.empty()) return !invalidAt_;
  }
  if (form_ == Form::kUtf8) {
    offset_ += bytes.size();
    return next_->Take(bytes);
  }
  return TakeUtf16(bytes);
}

bool UnicodeInput::TakeUtf16(std::string_view bytes) {
  const bool little = form_ == Form::kUtf16Le;
  utf8_.clear();
  // A unit gives at most three bytes, a surrogate pair four; the extra 4 covers a character begun
  // in the piece before.
  utf8_.reserve(bytes.size() / 2 * 3 + 4);
  char sequence[4];
  const auto put = [&](char32_t c) {
    utf8_.append(sequence,
                 static_cast<std::size_t>(encoding::WriteUtf8Sequence(c, sequence) - sequence));
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    unit_.push_back(bytes[at++]);
    if (unit_.size() < 2) continue;
    const auto b0 = static_cast<unsigned char>(unit_[0]), b1 = static_cast<unsigned char>(unit_[1]);
    const auto unit = static_cast<char16_t>(little ? b1 << 8 | b0 : b0 << 8 | b1);
    unit_.clear();
    // Holds across pieces too: with offset_ 5 and the unit's second byte first in this piece, at
    // is 1 and the unit starts at 4.
    const std::uint64_t unitAt = offset_ + at - 2;
    if (high_ != 0) {
      if (encoding::IsLowSurrogate(unit)) {
        put(encoding::CodePointOfSurrogates(high_, unit));
        high_ = 0;
        continue;
      }
      // The high surrogate is at fault, not the unit after it: D800 0041 is reported where D800
      // starts.
      invalidAt_ = {start_.source, highAt_};
    } else if (encoding::IsLowSurrogate(unit)) {
      invalidAt_ = {start_.source, unitAt};
    } else if (encoding::IsHighSurrogate(unit)) {
      high_ = unit;
      highAt_ = unitAt;
      continue;
    } else {
      put(unit);
      continue;
    }
    // What came before the lone surrogate is still handed on.
    next_->Take(utf8_);
    return false;
  }
  // Only now, since unitAt counts from the start of the piece.
  offset_ += bytes.size();
  return next_->Take(utf8_);
}

// EndSource comes first because it may still hand bytes held in head_ to next_.
bool UnicodeInput::Finish() {
  if (!EndSource()) return false;
  return next_->Finish();
}

}  // namespace quwei::cli
