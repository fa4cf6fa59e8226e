#include "history/history.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "os/open_document.h"
#include "os/process.h"

namespace quwei {
namespace {

constexpr std::string_view kHistoryFileName = "allbak.txt";
constexpr std::string_view kJournalFileName = "allbak.txt.journal";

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

// --- The journal ---

// A 64-bit checksum of a byte stream, fed in pieces of any size: four lanes of multiply-rotate
// rounds over 8-byte words (the scheme of xxHash64), fast enough to cost little next to the disk.
class Checksum {
 public:
  void Add(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    total_ += size;
    if (pendingSize_ > 0) {
      const std::size_t take = std::min(size, kStripe - pendingSize_);
      std::memcpy(pending_ + pendingSize_, p, take);
      pendingSize_ += take;
      p += take;
      size -= take;
      if (pendingSize_ < kStripe) return;
      Stripe(pending_);
      pendingSize_ = 0;
    }
    for (; size >= kStripe; p += kStripe, size -= kStripe) Stripe(p);
    std::memcpy(pending_, p, size);
    pendingSize_ = size;
  }

  std::uint64_t Value() const {
    std::uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                      std::rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) h = (h ^ Round(0, lane)) * kP1 + kP4;
    h += total_;
    std::size_t i = 0;
    for (; i + 8 <= pendingSize_; i += 8)
      h = std::rotl(h ^ Round(0, Load(pending_ + i)), 27) * kP1 + kP4;
    for (; i < pendingSize_; ++i) h = std::rotl(h ^ (pending_[i] * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
  }

 private:
  static constexpr std::size_t kStripe = 32;
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87u, kP2 = 0xC2B2AE3D27D4EB4Fu,
                                 kP3 = 0x165667B19E3779F9u, kP4 = 0x85EBCA77C2B2AE63u,
                                 kP5 = 0x27D4EB2F165667C5u;

  static std::uint64_t Load(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * kP2, 31) * kP1;
  }
  void Stripe(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load(p + 8 * i));
  }

  std::uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  unsigned char pending_[kStripe];
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};

// The journal is the new content of the history followed by this trailer: the magic value, then
// the content's length and its checksum, each 8 bytes, least significant byte first.
constexpr std::string_view kJournalMagic = "quwei\x1Aj1";
constexpr std::size_t kTrailerSize = 24;

void PutNumber(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t GetNumber(const char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

std::size_t Size(std::int64_t m) {
  return static_cast<std::size_t>(m);
}

using Buffer = std::span<char, kMoveBufferSize>;

// Copies `count` bytes from the position of `from` to the position of `to`, and adds them to
// `sum` if there is one.
bool Copy(os::File& from, os::File& to, std::int64_t count, Buffer buffer, Checksum* sum) {
  while (count > 0) {
    const std::int64_t m = std::min<std::int64_t>(count, kMoveBufferSize);
    if (!from.Read(buffer.data(), Size(m))) return false;
    if (sum) sum->Add(buffer.data(), Size(m));
    if (!to.Write(buffer.data(), Size(m))) return false;
    count -= m;
  }
  return true;
}

// Writes the new content to the journal: the history's first `at` bytes, `inserted`, the rest of
// the history; then the trailer.
bool WriteJournal(os::File& journal, os::File& history, std::int64_t oldLength, std::int64_t at,
                  std::string_view inserted, Buffer buffer) {
  Checksum sum;
  if (!history.Seek(0) || !Copy(history, journal, at, buffer, &sum)) return false;
  sum.Add(inserted.data(), inserted.size());
  if (!journal.Write(inserted.data(), inserted.size())) return false;
  if (!Copy(history, journal, oldLength - at, buffer, &sum)) return false;
  char trailer[kTrailerSize];
  std::memcpy(trailer, kJournalMagic.data(), 8);
  PutNumber(trailer + 8, static_cast<std::uint64_t>(oldLength) + inserted.size());
  PutNumber(trailer + 16, sum.Value());
  return journal.Write(trailer, sizeof trailer);
}

// The length of the content of a journal whose trailer is sound, or -1.
std::int64_t SoundContent(os::File& journal, Buffer buffer) {
  std::int64_t length = 0;
  if (!journal.Length(length) || length < static_cast<std::int64_t>(kTrailerSize)) return -1;
  const std::int64_t content = length - static_cast<std::int64_t>(kTrailerSize);
  char trailer[kTrailerSize];
  if (!journal.Seek(content) || !journal.Read(trailer, sizeof trailer)) return -1;
  if (std::string_view(trailer, 8) != kJournalMagic ||
      GetNumber(trailer + 8) != static_cast<std::uint64_t>(content)) {
    return -1;
  }
  Checksum sum;
  if (!journal.Seek(0)) return -1;
  for (std::int64_t left = content; left > 0;) {
    const std::int64_t m = std::min<std::int64_t>(left, kMoveBufferSize);
    if (!journal.Read(buffer.data(), Size(m))) return -1;
    sum.Add(buffer.data(), Size(m));
    left -= m;
  }
  return sum.Value() == GetNumber(trailer + 16) ? content : -1;
}

// Makes the history `newLength` bytes long by writing zeros after its `length` bytes. Real
// writes, not a length change: on tmpfs, on ext4 with delayed allocation and on NTFS alike a
// write finds a full disk at once, where ftruncate (and SetEndOfFile where it reserves no
// clusters, as under Wine) leaves a hole that would fill, and fail, only later.
bool Extend(os::File& history, std::int64_t length, std::int64_t newLength, Buffer buffer) {
  if (newLength <= length) return true;
  std::memset(buffer.data(), 0, buffer.size());
  if (!history.Seek(length)) return false;
  while (length < newLength) {
    const std::int64_t m = std::min<std::int64_t>(newLength - length, kMoveBufferSize);
    if (!history.Write(buffer.data(), Size(m))) return false;
    length += m;
  }
  return true;
}

// Writes the journal's `content` bytes over the history, from the start, and gives the history
// that length. Safe to repeat any number of times.
bool Overwrite(os::File& journal, os::File& history, std::int64_t content, Buffer buffer) {
  std::int64_t length = 0;
  if (!history.Length(length) || !Extend(history, length, content, buffer)) return false;
  if (!journal.Seek(0) || !history.Seek(0) || !Copy(journal, history, content, buffer, nullptr)) {
    return false;
  }
  if (length > content && !history.SetLength(content)) return false;
  return history.Flush();
}

HistoryOutcome Failure(HistoryError error, std::string path) {
  return {error, std::move(path)};
}

// With the history open and locked: redoes a journal with a sound trailer (a second time if the
// first fails part-way), deletes one without. Fails when a journal is left that could not be
// dealt with, or that cannot be looked at: the history is then not to be touched.
HistoryOutcome Recover(os::FileSystem& files, os::File& history, const std::string& historyPath,
                       const std::string& journalPath, Buffer buffer) {
  bool missing = false;
  const std::unique_ptr<os::File> journal =
      files.Open(journalPath, os::Opening::kExisting, &missing);
  if (!journal) return missing ? HistoryOutcome{} : Failure(HistoryError::kFailed, journalPath);
  const std::int64_t content = SoundContent(*journal, buffer);
  if (content >= 0 && !Overwrite(*journal, history, content, buffer) &&
      !Overwrite(*journal, history, content, buffer)) {
    journal->Close();  // the journal stays for the next time
    return Failure(HistoryError::kFailed, historyPath);
  }
  const bool removed = journal->Remove();
  journal->Close();
  return removed ? HistoryOutcome{} : Failure(HistoryError::kFailed, journalPath);
}

// The history's first bytes: the whole history or kMoveBufferSize bytes.
bool ReadHead(os::File& history, std::int64_t length, Buffer buffer, std::string_view& head) {
  const std::size_t size = Size(std::min<std::int64_t>(length, kMoveBufferSize));
  if (!history.Seek(0) || !history.Read(buffer.data(), size)) return false;
  head = std::string_view(buffer.data(), size);
  return true;
}

// The save, with the history open and locked.
HistoryOutcome SaveLocked(os::FileSystem& files, os::File& history, const std::string& historyPath,
                          std::string_view resultsText, std::string_view historyFolder,
                          os::TextSystem system, Buffer buffer) {
  const std::string journalPath = JournalPath(historyFolder);
  if (HistoryOutcome recovered = Recover(files, history, historyPath, journalPath, buffer);
      !recovered.ok()) {
    return recovered;
  }

  std::int64_t oldLength = 0;
  std::string_view head;
  if (!history.Length(oldLength) || !ReadHead(history, oldLength, buffer, head)) {
    return Failure(HistoryError::kFailed, historyPath);
  }
  const HistoryEncoding encoding =
      ChooseEncoding(head, oldLength <= static_cast<std::int64_t>(kMoveBufferSize), system);
  const bool hasMark = head.starts_with(kUtf8Mark);
  const std::int64_t at = hasMark ? static_cast<std::int64_t>(kUtf8Mark.size()) : 0;
  std::string inserted = EncodeBlock(resultsText, encoding);
  if (encoding == HistoryEncoding::kUtf8WithMark && !hasMark) inserted.insert(0, kUtf8Mark);
  const std::int64_t newLength = oldLength + static_cast<std::int64_t>(inserted.size());

  const std::unique_ptr<os::File> journal = files.Open(journalPath, os::Opening::kReplace);
  if (!journal) return Failure(HistoryError::kFailed, journalPath);
  const auto discard = [&] {
    journal->Remove();
    journal->Close();
  };
  if (!WriteJournal(*journal, history, oldLength, at, inserted, buffer) || !journal->Flush() ||
      !files.FlushFolder(std::string(historyFolder))) {
    discard();  // the history is as it was
    return Failure(HistoryError::kFailed, journalPath);
  }
  // The room for the new bytes first: a full disk shows before any old byte is overwritten. The
  // history is then as it was once its old length is back on the disk, and the journal can go.
  if (!Extend(history, oldLength, newLength, buffer)) {
    if (history.SetLength(oldLength) && history.Flush()) {
      discard();
    } else {
      journal->Close();
    }
    return Failure(HistoryError::kFailed, historyPath);
  }
  if (!Overwrite(*journal, history, newLength, buffer) &&
      !Overwrite(*journal, history, newLength, buffer)) {
    journal->Close();  // the next recovery redoes it
    return Failure(HistoryError::kFailed, historyPath);
  }
  discard();
  return {};
}

}  // namespace

GbkText HistoryPath(std::string_view programDirectory) {
  const char separator = os::PathSeparator();
  return JoinText({programDirectory, std::string_view(&separator, 1), kHistoryFileName});
}

std::string JournalPath(std::string_view programDirectory) {
  const char separator = os::PathSeparator();
  return JoinText(
      {programDirectory, std::string_view(&separator, 1), os::HiddenFileName(kJournalFileName)});
}

HistoryEncoding ChooseEncoding(std::string_view head, bool headIsWholeFile, os::TextSystem system) {
  if (head.empty()) {
    switch (system) {
      case os::TextSystem::kCodePage936:
        return HistoryEncoding::kGbk;
      case os::TextSystem::kUtf8:
        return HistoryEncoding::kUtf8;
      case os::TextSystem::kOtherCodePage:
        return HistoryEncoding::kUtf8WithMark;
    }
  }
  if (head.starts_with(kUtf8Mark)) return HistoryEncoding::kUtf8WithMark;
  if (system != os::TextSystem::kUtf8) return HistoryEncoding::kGbk;
  const std::size_t first =
      std::find_if(head.begin(), head.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
      head.begin();
  if (first == head.size()) return HistoryEncoding::kUtf8;
  std::size_t end = head.find(kHistoryBlockEnd, first);
  if (end == std::string_view::npos) end = head.size();
  bool cutShort = false;
  const std::size_t valid = ValidUtf8Prefix(head.substr(0, end), &cutShort);
  const bool cutByHead = cutShort && end == head.size() && !headIsWholeFile;
  return valid == end || cutByHead ? HistoryEncoding::kUtf8 : HistoryEncoding::kGbk;
}

std::string EncodeBlock(std::string_view resultsText, HistoryEncoding encoding) {
  if (encoding == HistoryEncoding::kGbk) return JoinText({resultsText, kHistoryBlockEnd});
  return JoinText({Utf8FromGbk(resultsText), kHistoryBlockEnd});
}

bool InsertBytes(os::File& file, std::string_view bytes, std::span<char> buffer) {
  return Insertion(file, bytes, buffer).Run();
}

bool InsertBytes(os::File& file, std::string_view bytes) {
  std::array<char, kMoveBufferSize> buffer;
  return InsertBytes(file, bytes, buffer);
}

HistoryOutcome SaveHistory(os::FileSystem& files, std::string_view resultsText,
                           std::string_view historyFolder, os::TextSystem system) {
  const std::string historyPath = HistoryPath(historyFolder);
  bool missing = false;
  const std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kUpdate, &missing);
  // Opened to be created if missing: a missing name is a missing folder.
  if (!history)
    return Failure(missing ? HistoryError::kFolderMissing : HistoryError::kFailed, historyPath);
  HistoryOutcome outcome = Failure(HistoryError::kFailed, historyPath);
  if (history->Lock()) {
    std::array<char, kMoveBufferSize> buffer;
    outcome = SaveLocked(files, *history, historyPath, resultsText, historyFolder, system, buffer);
  }
  history->Close();
  return outcome;
}

HistoryOutcome RecoverHistory(os::FileSystem& files, std::string_view historyFolder) {
  const std::string historyPath = HistoryPath(historyFolder);
  const std::string journalPath = JournalPath(historyFolder);
  bool missing = false;
  std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kExisting, &missing);
  if (!history) {
    if (!missing) return Failure(HistoryError::kFailed, historyPath);
    // No history: only a journal (a history deleted part-way through a save) makes one.
    bool noJournal = false;
    if (!files.Open(journalPath, os::Opening::kExisting, &noJournal)) {
      return noJournal ? HistoryOutcome{} : Failure(HistoryError::kFailed, journalPath);
    }
    history = files.Open(historyPath, os::Opening::kUpdate);
    if (!history) return Failure(HistoryError::kFailed, historyPath);
  }
  std::array<char, kMoveBufferSize> buffer;
  HistoryOutcome outcome = Failure(HistoryError::kFailed, historyPath);
  if (history->Lock()) outcome = Recover(files, *history, historyPath, journalPath, buffer);
  history->Close();
  return outcome;
}

HistoryOutcome SaveHistory(std::string_view resultsText, std::string_view historyFolder,
                           os::TextSystem system) {
  os::SystemFileSystem files;
  return SaveHistory(files, resultsText, historyFolder, system);
}

HistoryOutcome ViewHistory(std::string_view historyFolder) {
  os::SystemFileSystem files;
  HistoryOutcome recovered = RecoverHistory(files, historyFolder);
  os::OpenDocument(HistoryPath(historyFolder));
  return recovered;
}

}  // namespace quwei
