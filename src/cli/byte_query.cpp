#include "cli/byte_query.h"

#include "lookup/query.h"
#include "lookup/zone_code_table.h"

namespace quwei::cli {
namespace {

// A piece of at least this much is composed in parts of about kPart on several threads, small
// enough for the parts in flight to stay in the cache.
constexpr std::size_t kParallelPiece = 2 << 20;
constexpr std::size_t kPart = 64 << 10;

// The most that composing `n` bytes of whole characters can give.
constexpr std::size_t Room(std::size_t n) {
  return (n + 1) / 2 * (lookup::kEntrySize + 1);
}

}  // namespace

void ByteQuery::ComposeInParts(std::string_view& bytes) {
  const std::size_t lastLineFeed = bytes.rfind('\n');
  if (lastLineFeed == std::string_view::npos) return;
  const std::string_view lines = bytes.substr(0, lastLineFeed + 1);
  const std::vector<std::string_view> cut = CutAtLineEnds(lines, lines.size() / kPart, kPart);
  if (!rooms_) {
    // Two parts in flight for each thread: one composed, one waiting to go out.
    rooms_ =
        std::make_unique<PartRooms>(2 * std::size_t{workers_->Threads()}, Room(kPart + kPart / 2));
    parts_.resize(rooms_->Slots());
  }
  workers_->RunInOrder(
      cut.size(), rooms_->Slots(),
      [this, &cut](std::size_t k, std::size_t slot) {
        Part& part = parts_[slot];
        part.out = rooms_->At(slot, Room(cut[k].size()));
        // Each part ends with a line feed, which ends a character: it is composed as a whole.
        part.written = lookup::ComposeInto(cut[k], part.out);
      },
      [this](std::size_t, std::size_t slot) {
        sink_.Send({parts_[slot].out, parts_[slot].written});
        rooms_->Done(slot);
        return true;
      });
  bytes.remove_prefix(lines.size());
}

bool ByteQuery::Take(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!waiting_.empty()) {
    // The byte left over, with the first of this piece: one character or two. When the first
    // byte of this piece waits in its turn, it is still in `bytes`.
    const char two[2] = {waiting_[0], bytes[0]};
    waiting_.clear();
    bytes.remove_prefix(ComposeTo(sink_, {two, 2}, /*atEnd=*/false) - 1);
  }
  if (workers_ != nullptr && workers_->Threads() > 1 && bytes.size() >= kParallelPiece) {
    ComposeInParts(bytes);
  }
  waiting_.assign(bytes.substr(ComposeTo(sink_, bytes, /*atEnd=*/false)));
  return true;
}

bool ByteQuery::Finish() {
  ComposeTo(sink_, waiting_, /*atEnd=*/true);  // a lead byte or a CR alone at the end
  waiting_.clear();
  return true;
}

}  // namespace quwei::cli
