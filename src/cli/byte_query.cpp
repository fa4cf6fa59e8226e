#include "cli/byte_query.h"

namespace quwei::cli {

bool ByteQuery::Take(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!waiting_.empty()) {
    // The byte left over, with the first of this piece: one character or two. When the first
    // byte of this piece waits in its turn, it is still in `bytes`.
    const char two[2] = {waiting_[0], bytes[0]};
    waiting_.clear();
    bytes.remove_prefix(ComposeTo(sink_, {two, 2}, /*atEnd=*/false) - 1);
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
