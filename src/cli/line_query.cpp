#include "cli/line_query.h"

#include "os/codepage.h"

namespace quwei::cli {
namespace {

// A line longer than this is composed in pieces, whole characters, as it comes.
constexpr std::size_t kLinePiece = 64 << 10;

}  // namespace

LineQuery::LineQuery(GbkSink& sink) : sink_(sink) {}

void LineQuery::BeginSource(const Place& start) {
  at_ = start;
}

Outcome LineQuery::Result() const {
  Outcome outcome;
  for (const Invalid& invalid : dropped_) outcome.messages.push_back(InvalidMessage(invalid));
  if (invalidAt_)
    outcome.messages.push_back(InvalidMessage(*invalidAt_, "UTF-8", invalidLooksLikeGbk_));
  if (!outcome.messages.empty()) outcome.status = 2;
  return outcome;
}

// The line that holds the invalid sequence (here or in the UTF-16 before) gives no result; one
// whose results have begun is ended.
void LineQuery::DropSource() {
  if (invalidAt_) dropped_.push_back({*invalidAt_, invalidLooksLikeGbk_});
  invalidAt_.reset();
  invalidLooksLikeGbk_ = false;
  cut_.Clear();
  line_.clear();
  if (lineWritten_) sink_.Write("\n");
  inLine_ = lineWritten_ = false;
}

bool LineQuery::Take(std::string_view piece) {
  if (invalidAt_) return false;
  const Place place = at_;
  at_.offset += piece.size();
  std::string_view bytes = piece;
  if (!cut_.Complete(bytes, [this](std::string_view whole) { TakeGbk(os::GbkFromUtf8(whole)); })) {
    invalidAt_ = cut_.At();
    invalidLooksLikeGbk_ = LooksLikeGbk(cut_.Bytes());
    return false;
  }
  if (gbkCapacity_ < bytes.size()) {
    gbk_.reset(new char[bytes.size()]);
    gbkCapacity_ = bytes.size();
  }
  const os::ConvertedBytes converted = os::GbkFromUtf8Into(bytes, gbk_.get());
  std::string_view gbk(gbk_.get(), converted.written);
  if (converted.read < bytes.size()) {
    const Place restAt = {place.source,
                          place.offset + (piece.size() - bytes.size()) + converted.read};
    if (!cut_.Keep(bytes.substr(converted.read), restAt)) {
      // The lines before the one that holds the invalid sequence still get their results.
      const std::size_t lastLineEnd = gbk.rfind('\n');
      if (lastLineEnd != std::string_view::npos) TakeGbk(gbk.substr(0, lastLineEnd + 1));
      invalidAt_ = restAt;
      invalidLooksLikeGbk_ = LooksLikeGbk(bytes.substr(converted.read));
      return false;
    }
  }
  TakeGbk(gbk);
  return true;
}

bool LineQuery::Finish() {
  if (!cut_.Empty()) {
    invalidAt_ = cut_.At();  // a sequence that the end of the input cut off
    return false;
  }
  if (inLine_) EndLine({}, /*atLineFeed=*/false);
  return true;
}

void LineQuery::TakeGbk(std::string_view gbk) {
  while (!gbk.empty()) {
    const std::size_t lineFeed = gbk.find('\n');
    if (lineFeed == std::string_view::npos) {
      Continue(gbk);
      return;
    }
    EndLine(gbk.substr(0, lineFeed), /*atLineFeed=*/true);
    gbk.remove_prefix(lineFeed + 1);
  }
}

// Composes the whole characters of a long line as they come; a CR at the end waits for what
// follows it (an LF ends the line, and the CR is no part of it).
void LineQuery::Continue(std::string_view gbk) {
  inLine_ = true;
  if (line_.empty() && gbk.size() >= kLinePiece) {
    line_.assign(gbk.substr(ComposeTo(sink_, gbk, /*atEnd=*/false)));
    lineWritten_ = true;
    return;
  }
  line_.append(gbk);
  if (line_.size() >= kLinePiece) {
    line_.erase(0, ComposeTo(sink_, line_, /*atEnd=*/false));
    lineWritten_ = true;
  }
}

void LineQuery::EndLine(std::string_view gbk, bool atLineFeed) {
  std::string_view rest = gbk;
  if (!line_.empty()) {
    line_.append(gbk);
    rest = line_;
  }
  if (atLineFeed && !rest.empty() && rest.back() == '\r') rest.remove_suffix(1);  // CR LF
  ComposeTo(sink_, rest, /*atEnd=*/true);
  sink_.Write("\n");
  line_.clear();
  inLine_ = lineWritten_ = false;
}

}  // namespace quwei::cli
