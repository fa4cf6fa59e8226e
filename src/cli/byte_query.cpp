#include "cli/byte_query.h"

#include "lookup/query.h"
#include "lookup/zone_code_table.h"

namespace quwei::cli {
namespace {

// A piece of at least this much is composed in parts on several threads, each part no smaller
// than kPartMinimum.
constexpr std::size_t kParallelPiece = 2 << 20;
constexpr std::size_t kPartMinimum = 256 << 10;

}  // namespace

void ByteQuery::ComposeInParts(std::string_view& bytes) {
  const std::size_t lastLineFeed = bytes.rfind('\n');
  if (lastLineFeed == std::string_view::npos) return;
  const std::vector<std::string_view> cut = CutAtLineEnds(
      bytes.substr(0, lastLineFeed + 1), 2 * std::size_t{workers_->Threads()}, kPartMinimum);
  if (parts_.size() < cut.size()) parts_.resize(cut.size());
  workers_->Run(cut.size(), [this, &cut](std::size_t k) {
    Part& part = parts_[k];
    const std::size_t room = (cut[k].size() + 1) / 2 * (lookup::kEntrySize + 1);
    if (part.capacity < room) {
      part.buffer.reset(new char[room]);
      part.capacity = room;
    }
    // Each part ends with a line feed, which ends a character: it is composed as a whole.
    part.written = lookup::ComposeInto(cut[k], part.buffer.get());
  });
  for (std::size_t k = 0; k < cut.size(); ++k)
    sink_.Send({parts_[k].buffer.get(), parts_[k].written});
  bytes.remove_prefix(lastLineFeed + 1);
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
