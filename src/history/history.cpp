#include "history/history.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "os/open_document.h"
#include "os/process.h"

namespace quwei {
namespace {

constexpr std::string_view kHistoryFileName = "allbak.txt";

// One insertion of n bytes at position p into a file of oldLength bytes. The file is first
// extended to its new length, so that a full disk shows before any old byte has moved. The old
// bytes then move back piece by piece, from the end towards p, each piece read whole before it
// is written n bytes further on. If anything fails, Undo brings the moved bytes forward again and
// cuts the file to its old length.
class Insertion {
 public:
  Insertion(os::File& file, std::string_view bytes, std::span<char> buffer)
      : file_(file), bytes_(bytes), buffer_(buffer), n_(static_cast<std::int64_t>(bytes.size())) {}

  bool Run() {
    if (!file_.Position(p_)) return false;
    if (n_ == 0) return true;
    if (buffer_.empty() || !file_.Length(oldLength_)) return Fail();
    const std::int64_t end = std::max(oldLength_, p_);
    if (n_ > std::numeric_limits<std::int64_t>::max() - end) return Fail();
    if (!Extend(end + n_)) return Undo(oldLength_);

    // Invariant: the old bytes from `lo` on already lie n bytes further back.
    std::int64_t lo = oldLength_;
    while (lo > p_) {
      const std::int64_t m = std::min(Capacity(), lo - p_);
      const std::int64_t from = lo - m;
      if (!file_.Seek(from) || !file_.Read(buffer_.data(), Size(m))) return Undo(lo);
      if (!file_.Seek(from + n_)) return Undo(lo);
      if (!file_.Write(buffer_.data(), Size(m))) {
        // The write may have got part of the way and overwritten old bytes of this very piece
        // that had not moved yet; the buffer still holds them all.
        UndoPiece(from, m);
        return Undo(lo);
      }
      lo = from;
    }
    if (!file_.Seek(p_) || !file_.Write(bytes_.data(), bytes_.size())) return Undo(p_);
    return file_.Flush() || Undo(p_);  // the write has left the position at p + n
  }

 private:
  std::int64_t Capacity() const { return static_cast<std::int64_t>(buffer_.size()); }
  static std::size_t Size(std::int64_t m) { return static_cast<std::size_t>(m); }

  // Writes zeros from the old end to `newLength`. Real writes, not a length change: on tmpfs,
  // on ext4 with delayed allocation and on NTFS alike a write finds the full disk at once, where
  // ftruncate (and SetEndOfFile where it reserves no clusters, as under Wine) leaves a hole that
  // would fill, and fail, only later, mid-move.
  bool Extend(std::int64_t newLength) {
    std::memset(buffer_.data(), 0, buffer_.size());
    if (!file_.Seek(oldLength_)) return false;
    for (std::int64_t at = oldLength_; at < newLength;) {
      const std::int64_t m = std::min(Capacity(), newLength - at);
      if (!file_.Write(buffer_.data(), Size(m))) return false;
      at += m;
    }
    return true;
  }

  // Puts back the piece at `from` that the buffer holds.
  void UndoPiece(std::int64_t from, std::int64_t m) {
    if (file_.Seek(from)) file_.Write(buffer_.data(), Size(m));
  }

  // The old bytes from `lo` on lie n bytes further back: brings them forward, front first so that
  // no byte is overwritten before it has moved, then cuts the file to its old length.
  bool Undo(std::int64_t lo) {
    for (std::int64_t at = lo; at < oldLength_;) {
      const std::int64_t m = std::min(Capacity(), oldLength_ - at);
      if (!file_.Seek(at + n_) || !file_.Read(buffer_.data(), Size(m)) || !file_.Seek(at) ||
          !file_.Write(buffer_.data(), Size(m))) {
        break;  // the file will not be written any more; nothing else can be done
      }
      at += m;
    }
    if (file_.SetLength(oldLength_)) file_.Flush();
    return Fail();
  }

  bool Fail() {
    file_.Seek(p_);
    return false;
  }

  os::File& file_;
  const std::string_view bytes_;
  const std::span<char> buffer_;
  const std::int64_t n_;
  std::int64_t p_ = 0;
  std::int64_t oldLength_ = 0;
};

}  // namespace

GbkText HistoryPath(std::string_view programDirectory) {
  const char separator = os::PathSeparator();
  return JoinText({programDirectory, std::string_view(&separator, 1), kHistoryFileName});
}

bool InsertBytes(os::File& file, std::string_view bytes, std::span<char> buffer) {
  return Insertion(file, bytes, buffer).Run();
}

bool InsertBytes(os::File& file, std::string_view bytes) {
  std::array<char, kMoveBufferSize> buffer;
  return InsertBytes(file, bytes, buffer);
}

void SaveHistoryBlock(os::File& file, std::string_view resultsText) {
  const GbkText block = JoinText({resultsText, kHistoryBlockEnd});
  if (file.Seek(0)) InsertBytes(file, block);
  file.Close();
}

void SaveHistory(std::string_view resultsText, std::string_view programDirectory) {
  os::SystemFile file;
  if (!file.OpenForUpdate(HistoryPath(programDirectory))) return;
  SaveHistoryBlock(file, resultsText);
}

void ViewHistory(std::string_view programDirectory) {
  os::OpenDocument(HistoryPath(programDirectory));
}

}  // namespace quwei
