#include "cli/line_query.h"

#include <cstring>

#include "cli/utf8_compose.h"

namespace quwei::cli {
namespace {

// The result of a line longer than this goes out as it is composed, so that memory stays
// bounded whatever the line's length.
constexpr std::size_t kLongLine = 64 << 10;

// Whole lines of at least this much are composed in parts of about kPart on several threads,
// small enough for the parts in flight to stay in the cache.
constexpr std::size_t kParallelLines = 2 << 20;
constexpr std::size_t kPart = 64 << 10;
// On one thread, whole lines are composed in parts of about this much.
constexpr std::size_t kSerialPart = 512 << 10;

// The length of the sequence that starts with `lead`, a valid first byte of one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

}  // namespace

LineQuery::LineQuery(Output& output, Workers* workers) : output_(output), workers_(workers) {}

void LineQuery::BeginSource(const Place& start) {
  at_ = start;
}

Outcome LineQuery::Result() const {
  Outcome outcome;
  for (const Invalid& invalid : dropped_) {
    outcome.messages.push_back(InvalidMessage(invalid));
  }
  if (invalidAt_)
    outcome.messages.push_back(InvalidMessage(*invalidAt_, "UTF-8", invalidLooksLikeGbk_));
  if (!outcome.messages.empty()) outcome.status = 2;
  return outcome;
}

void LineQuery::MarkInvalid(std::uint64_t offset, std::string_view bytes) {
  invalidAt_ = Place{at_.source, offset};
  invalidLooksLikeGbk_ = LooksLikeGbk(bytes);
  line_.clear();
  carry_.clear();
}

// The line that holds the invalid sequence (here or in the UTF-16 before) gives no result; one
// whose results have begun is ended.
void LineQuery::DropSource() {
  if (invalidAt_) dropped_.push_back({*invalidAt_, invalidLooksLikeGbk_});
  invalidAt_.reset();
  invalidLooksLikeGbk_ = false;
  carry_.clear();
  line_.clear();
  if (lineWritten_) output_.Write("\n");
  inLine_ = lineWritten_ = false;
  lineBytes_ = 0;
}

bool LineQuery::Take(std::string_view bytes) {
  if (invalidAt_) return false;
  std::uint64_t offset = at_.offset;
  at_.offset += bytes.size();
  if (bytes.empty()) return true;
  if (carry_ == "\r") {
    carry_.clear();
    if (bytes.front() != '\n') line_.push_back(' ');  // a CR inside a line is a character of it
  } else if (!carry_.empty()) {
    if (!FinishCarried(bytes, offset)) return false;
    if (!carry_.empty()) return true;  // still cut off: the piece was too short
  }
  return Compose(bytes, offset);
}

bool LineQuery::FinishCarried(std::string_view& bytes, std::uint64_t& offset) {
  const std::size_t need = SequenceLength(static_cast<unsigned char>(carry_[0])) - carry_.size();
  const std::size_t take = need < bytes.size() ? need : bytes.size();
  carry_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  offset += take;
  if (take < need) {
    // Still the start of a sequence, or already not one.
    std::string probe(Utf8ComposedRoom(carry_.size()), '\0');
    if (ComposeUtf8(carry_, probe.data(), false).stop == Utf8Stop::kInvalid) {
      MarkInvalid(carryAt_, carry_);
      return false;
    }
    return true;
  }
  const std::string whole = std::move(carry_);
  carry_.clear();
  const std::size_t old = line_.size();
  line_.resize(old + Utf8ComposedRoom(whole.size()));
  const Utf8Composed composed = ComposeUtf8(whole, line_.data() + old, false);
  if (composed.stop != Utf8Stop::kEnd) {
    MarkInvalid(carryAt_, whole);
    return false;
  }
  line_.resize(old + composed.written);
  return true;
}

bool LineQuery::ComposeLines(std::string_view lines, std::uint64_t offset) {
  if (workers_ != nullptr && workers_->Threads() > 1 && lines.size() >= kParallelLines) {
    return ComposeLinesInParts(lines, offset);
  }
  // In parts of whole lines small enough for the output's buffer and the cache, each composed
  // into the output right after the start of its first line (line_, for the first part).
  for (const std::string_view part :
       CutAtLineEnds(lines, lines.size() / kSerialPart + 1, kSerialPart)) {
    char* out = output_.Reserve(line_.size() + Utf8ComposedRoom(part.size()));
    std::memcpy(out, line_.data(), line_.size());
    const Utf8Composed composed = ComposeUtf8(part, out + line_.size(), false);
    if (composed.stop == Utf8Stop::kInvalid) {
      output_.Commit(composed.lineStart == 0 ? 0 : line_.size() + composed.lineStart);
      MarkInvalid(offset + composed.read, part.substr(composed.read));
      return false;
    }
    output_.Commit(line_.size() + composed.written);
    line_.clear();
    offset += part.size();
  }
  return true;
}

bool LineQuery::ComposeLinesInParts(std::string_view lines, std::uint64_t offset) {
  const std::vector<std::string_view> cut = CutAtLineEnds(lines, lines.size() / kPart, kPart);
  if (!rooms_) {
    // Two parts in flight for each thread: one composed, one waiting to go out.
    rooms_ = std::make_unique<PartRooms>(2 * std::size_t{workers_->Threads()},
                                         Utf8ComposedRoom(kPart + kPart / 2));
    parts_.resize(rooms_->Slots());
  }
  std::uint64_t partAt = offset;
  bool valid = true;
  workers_->RunInOrder(
      cut.size(), rooms_->Slots(),
      [this, &cut](std::size_t k, std::size_t slot) {
        Part& part = parts_[slot];
        part.out = rooms_->At(slot, Utf8ComposedRoom(cut[k].size()));
        part.composed = ComposeUtf8(cut[k], part.out, false);
      },
      // In order; each part starts a line, the first one continues line_.
      [this, &cut, &partAt, &valid](std::size_t k, std::size_t slot) {
        const Part& part = parts_[slot];
        const Utf8Composed& composed = part.composed;
        const bool invalid = composed.stop == Utf8Stop::kInvalid;
        if (k == 0 && !(invalid && composed.lineStart == 0)) output_.Write(line_);
        output_.Send({part.out, invalid ? composed.lineStart : composed.written});
        rooms_->Done(slot);
        if (invalid) {
          MarkInvalid(partAt + composed.read, cut[k].substr(composed.read));
          valid = false;
        }
        partAt += cut[k].size();
        return valid;
      });
  return valid;
}

bool LineQuery::Compose(std::string_view bytes, std::uint64_t offset) {
  const std::size_t lastLineFeed = bytes.rfind('\n');
  if (lastLineFeed != std::string_view::npos) {
    const std::string_view lines = bytes.substr(0, lastLineFeed + 1);
    if (!ComposeLines(lines, offset)) return false;
    line_.clear();
    lineBytes_ = 0;
    inLine_ = lineWritten_ = false;
    bytes.remove_prefix(lines.size());
    offset += lines.size();
  }
  if (bytes.empty()) return true;
  // The start of a line: composed into line_ in pieces, so that a long one goes out as it comes
  // and memory stays bounded.
  inLine_ = true;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kLongLine);
    const std::size_t old = line_.size();
    line_.resize(old + Utf8ComposedRoom(piece.size()));
    const Utf8Composed composed = ComposeUtf8(piece, line_.data() + old, false);
    line_.resize(old + composed.written);
    if (composed.stop == Utf8Stop::kInvalid) {
      MarkInvalid(offset + composed.read, piece.substr(composed.read));
      return false;
    }
    std::size_t taken = composed.read;
    if (composed.stop == Utf8Stop::kCutShort && piece.size() == bytes.size()) {
      carry_.assign(piece.substr(composed.read));  // the next piece of input finishes it
      carryAt_ = offset + composed.read;
      taken = piece.size();
    }
    bytes.remove_prefix(taken);
    offset += taken;
    lineBytes_ += taken;
    if (lineBytes_ >= kLongLine) {
      output_.Write(line_);
      line_.clear();
      lineWritten_ = true;
    }
  }
  return true;
}

bool LineQuery::Finish() {
  if (invalidAt_) return false;
  if (carry_ == "\r") {
    line_.push_back(' ');  // a CR that no LF follows at the end belongs to the line
    carry_.clear();
  } else if (!carry_.empty()) {
    MarkInvalid(carryAt_, {});  // a sequence that the end of the input cut off
    return false;
  }
  if (inLine_) {
    output_.Write(line_);
    output_.Write("\n");
  }
  line_.clear();
  lineBytes_ = 0;
  inLine_ = lineWritten_ = false;
  return true;
}

}  // namespace quwei::cli
