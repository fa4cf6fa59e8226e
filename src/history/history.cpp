#include "history/history.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "os/codepage.h"
#include "os/open_document.h"
#include "os/process.h"

namespace quwei {
namespace {

constexpr std::string_view kHistoryFileName = "allbak.txt";
constexpr std::string_view kJournalFileName = "allbak.txt.journal";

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

// The journal is the new content of the history followed by a trailer of 80 bytes, numbers of
// 8 bytes, least significant byte first:
//    0 the magic value       8 the content's length       16 the content's checksum
//   24 the history's length before the save   32 where the block went in
//   40 the history's device  48 its inode     56 the checksum of bytes 0 to 55
//   64 the history's modification time once it had its new length
//   72 the checksum of bytes 56 to 71
// Bytes 64 to 79 (the stamp) are zeros until the history has its new length on the disk; a torn
// write of them reads as no stamp. What the journal says of the history tells whether a history
// found later is the one it was written against, in a state the save could have left.
// A journal of the first format ends in 24 bytes: its own magic value, the length, the checksum.
constexpr std::string_view kJournalMagic = "quwei\x1Aj2";
constexpr std::string_view kFirstJournalMagic = "quwei\x1Aj1";
constexpr std::size_t kTrailerSize = 80;
constexpr std::size_t kStampAt = 64;
constexpr std::size_t kFirstTrailerSize = 24;

void PutNumber(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t GetNumber(const char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

std::uint64_t SumOf(const char* data, std::size_t size) {
  Checksum sum;
  sum.Add(data, size);
  return sum.Value();
}

std::size_t Size(std::int64_t m) {
  return static_cast<std::size_t>(m);
}

using Buffer = std::span<char, kMoveBufferSize>;

// What a sound journal says.
struct JournalFacts {
  bool firstFormat = false;  // then only `content` is known
  std::int64_t content = 0;
  std::int64_t oldLength = 0;
  std::int64_t at = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t trailerSum = 0;
  bool stamped = false;
  std::int64_t modified = 0;
};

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
// the history; then the trailer, without its stamp.
bool WriteJournal(os::File& journal, os::File& history, std::int64_t oldLength, std::int64_t at,
                  std::string_view inserted, const os::FileStamp& identity, Buffer buffer) {
  Checksum sum;
  if (!history.Seek(0) || !Copy(history, journal, at, buffer, &sum)) return false;
  sum.Add(inserted.data(), inserted.size());
  if (!journal.Write(inserted.data(), inserted.size())) return false;
  if (!Copy(history, journal, oldLength - at, buffer, &sum)) return false;
  char trailer[kTrailerSize] = {};
  std::memcpy(trailer, kJournalMagic.data(), 8);
  PutNumber(trailer + 8, static_cast<std::uint64_t>(oldLength) + inserted.size());
  PutNumber(trailer + 16, sum.Value());
  PutNumber(trailer + 24, static_cast<std::uint64_t>(oldLength));
  PutNumber(trailer + 32, static_cast<std::uint64_t>(at));
  PutNumber(trailer + 40, identity.device);
  PutNumber(trailer + 48, identity.inode);
  PutNumber(trailer + 56, SumOf(trailer, 56));
  return journal.Write(trailer, sizeof trailer);
}

// Puts the history's modification time into the journal's stamp, and the stamp on the disk.
bool WriteStamp(os::File& journal, const JournalFacts& facts, std::int64_t modified) {
  char stamp[24];
  PutNumber(stamp, facts.trailerSum);
  PutNumber(stamp + 8, static_cast<std::uint64_t>(modified));
  PutNumber(stamp + 16, SumOf(stamp, 16));
  return journal.Seek(facts.content + static_cast<std::int64_t>(kStampAt)) &&
         journal.Write(stamp + 8, 16) && journal.Flush();
}

// Whether the journal's first `content` bytes have the checksum `expected`.
bool ContentIsSound(os::File& journal, std::int64_t content, std::uint64_t expected,
                    Buffer buffer) {
  Checksum sum;
  if (!journal.Seek(0)) return false;
  for (std::int64_t left = content; left > 0;) {
    const std::int64_t m = std::min<std::int64_t>(left, kMoveBufferSize);
    if (!journal.Read(buffer.data(), Size(m))) return false;
    sum.Add(buffer.data(), Size(m));
    left -= m;
  }
  return sum.Value() == expected;
}

// Reads the trailer of a journal and checks the content: false when it is not sound.
bool ReadJournal(os::File& journal, Buffer buffer, JournalFacts& facts) {
  std::int64_t length = 0;
  if (!journal.Length(length)) return false;
  char trailer[kTrailerSize];
  if (length >= static_cast<std::int64_t>(kTrailerSize) &&
      journal.Seek(length - static_cast<std::int64_t>(kTrailerSize)) &&
      journal.Read(trailer, sizeof trailer) && std::string_view(trailer, 8) == kJournalMagic &&
      GetNumber(trailer + 56) == SumOf(trailer, 56)) {
    facts.content = length - static_cast<std::int64_t>(kTrailerSize);
    facts.oldLength = static_cast<std::int64_t>(GetNumber(trailer + 24));
    facts.at = static_cast<std::int64_t>(GetNumber(trailer + 32));
    facts.device = GetNumber(trailer + 40);
    facts.inode = GetNumber(trailer + 48);
    facts.trailerSum = GetNumber(trailer + 56);
    char stamp[24];
    std::memcpy(stamp, trailer + 56, 16);
    PutNumber(stamp + 16, SumOf(stamp, 16));
    facts.stamped = std::memcmp(stamp + 16, trailer + 72, 8) == 0;
    facts.modified = static_cast<std::int64_t>(GetNumber(trailer + 64));
    if (GetNumber(trailer + 8) != static_cast<std::uint64_t>(facts.content) ||
        facts.oldLength < 0 || facts.at < 0 || facts.at > facts.oldLength ||
        facts.oldLength > facts.content) {
      return false;
    }
    return ContentIsSound(journal, facts.content, GetNumber(trailer + 16), buffer);
  }
  if (length < static_cast<std::int64_t>(kFirstTrailerSize)) return false;
  const std::int64_t content = length - static_cast<std::int64_t>(kFirstTrailerSize);
  if (!journal.Seek(content) || !journal.Read(trailer, kFirstTrailerSize) ||
      std::string_view(trailer, 8) != kFirstJournalMagic ||
      GetNumber(trailer + 8) != static_cast<std::uint64_t>(content)) {
    return false;
  }
  facts.firstFormat = true;
  facts.content = content;
  return ContentIsSound(journal, content, GetNumber(trailer + 16), buffer);
}

// Whether the history is the file the journal was written against, in a state that the save (or
// a redo of it) could have left: its old bytes, followed by zeros up to at most the new length;
// once stamped, at the new length, each byte the old one (or a zero past the old end) or the new
// one. A journal of the first format knew nothing of its file: only the new length is asked for.
bool Matches(os::File& history, os::File& journal, const JournalFacts& facts) {
  std::int64_t length = 0;
  os::FileStamp now;
  if (!history.Length(length)) return false;
  if (facts.firstFormat) return length == facts.content;
  if (!history.Stamp(now) || now.device != facts.device || now.inode != facts.inode) return false;
  if (facts.stamped) {
    if (length != facts.content) return false;
    if (now.modified == facts.modified) return true;  // untouched since it was stamped
  } else if (length < facts.oldLength || length > facts.content) {
    return false;
  }
  const std::int64_t n = facts.content - facts.oldLength;
  // A block no longer than the buffer: the old bytes of a piece lie in the journal within the
  // piece's own bytes and the n after them, so that one read of the journal gives both.
  const bool near = n <= static_cast<std::int64_t>(kMoveBufferSize);
  std::vector<char> space(4 * kMoveBufferSize);
  char* const seen = space.data();
  char* const fresh = seen + kMoveBufferSize;  // and, when near, the n bytes after the piece
  char* const moved = fresh + 2 * kMoveBufferSize;
  for (std::int64_t from = 0; from < length;) {
    const std::int64_t m = std::min<std::int64_t>(kMoveBufferSize, length - from);
    const std::int64_t window = near ? std::min(m + n, facts.content - from) : m;
    if (!history.Seek(from) || !history.Read(seen, Size(m)) || !journal.Seek(from) ||
        !journal.Read(fresh, Size(window))) {
      return false;
    }
    // The old bytes of this piece: before `at` the same as the new ones, then n bytes further
    // on in the journal, then zeros.
    const std::int64_t movedFrom = std::max(from, facts.at);
    const std::int64_t movedTo = std::min(from + m, facts.oldLength);
    std::memset(moved, 0, Size(m));
    std::memcpy(moved, fresh, Size(std::clamp<std::int64_t>(facts.at - from, 0, m)));
    if (movedFrom < movedTo) {
      char* const to = moved + (movedFrom - from);
      if (near) {
        std::memcpy(to, fresh + (movedFrom - from) + n, Size(movedTo - movedFrom));
      } else if (!journal.Seek(movedFrom + n) || !journal.Read(to, Size(movedTo - movedFrom))) {
        return false;
      }
    }
    for (std::int64_t i = 0; i < m; ++i) {
      if (seen[i] != moved[i] && (!facts.stamped || seen[i] != fresh[i])) return false;
    }
    from += m;
  }
  return true;
}

// Makes the history `newLength` bytes long by writing zeros after its `length` bytes. Real
// writes, not a length change: on tmpfs, on ext4 with delayed allocation and on NTFS alike a
// write finds a full disk at once, where ftruncate (and SetEndOfFile where it reserves no
// clusters, as under Wine) leaves a hole that would fill, and fail, only later. A failure cuts
// the history back to `length` at once: no zeros are left for anyone to see.
bool Extend(os::File& history, std::int64_t length, std::int64_t newLength, Buffer buffer,
            os::FileError* why = nullptr) {
  if (newLength <= length) return true;
  std::memset(buffer.data(), 0, buffer.size());
  bool extended = history.Seek(length);
  for (std::int64_t at = length; extended && at < newLength;) {
    const std::int64_t m = std::min<std::int64_t>(newLength - at, kMoveBufferSize);
    extended = history.Write(buffer.data(), Size(m));
    at += m;
  }
  if (!extended) {
    if (why) *why = history.Error();
    if (history.SetLength(length)) history.Flush();
  }
  return extended;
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

// What a failed write of the history or of the journal comes to.
HistoryError WriteError(os::FileError why) {
  switch (why) {
    case os::FileError::kNoSpace:
      return HistoryError::kDiskFull;
    case os::FileError::kDenied:
      return HistoryError::kReadOnly;
    default:
      return HistoryError::kFailed;
  }
}

// Where a journal may lie: beside the history, or in the user's state folder.
struct JournalPlace {
  std::string path;
  std::string folder;
};

std::optional<JournalPlace> StatePlace(os::FileSystem& files, std::string_view historyFolder,
                                       bool make) {
  const std::string state = files.StateFolder(make);
  if (state.empty()) return std::nullopt;
  const char separator = os::PathSeparator();
  std::string full = files.FullPath(historyFolder.empty() ? std::string(1, separator)
                                                          : std::string(historyFolder));
  if (full.ends_with(separator)) full.pop_back();
  return JournalPlace{
      JoinText({state, std::string_view(&separator, 1), StateJournalName(HistoryPath(full))}),
      state};
}

// Gives a journal that belongs to no history as it is now a name of its own beside it; it is
// never deleted, since it may hold the only whole copy of what was saved.
HistoryOutcome KeepAside(os::FileSystem& files, const std::string& path) {
  for (int i = 1; i <= 100; ++i) {
    if (files.Rename(path, path + ".kept-" + std::to_string(i))) return {};
  }
  return Failure(HistoryError::kJournalBlocked, path);
}

// With the history open and locked: deals with whatever lies at the journal's name. A sound
// journal that belongs to the history as it is now is redone (a second time if the first fails
// part-way), one that does not is kept aside, one without a sound trailer is deleted, and
// anything that is no journal of the program's (a link, a folder, a FIFO, a file it cannot
// write) is taken out of the way. Fails when something is left that could not be dealt with:
// the history is then not to be touched.
HistoryOutcome Recover(os::FileSystem& files, os::File& history, const std::string& historyPath,
                       const JournalPlace& place, Buffer buffer) {
  os::FileError why = os::FileError::kNone;
  const std::unique_ptr<os::File> journal = files.Open(place.path, os::Opening::kOwnExisting, &why);
  if (!journal) {
    switch (why) {
      case os::FileError::kMissing:
        return {};
      case os::FileError::kLink:
      case os::FileError::kNotRegular:
      case os::FileError::kDenied:
        if (files.RemoveName(place.path)) return {};
        return Failure(HistoryError::kJournalBlocked, place.path);
      default:
        return Failure(HistoryError::kFailed, place.path);
    }
  }
  // Through the handle, or else by the name (a read-only file refuses the first on Windows).
  const auto takeAway = [&] {
    const bool removed = journal->Remove();
    journal->Close();
    return removed || files.RemoveName(place.path);
  };
  JournalFacts facts;
  if (!ReadJournal(*journal, buffer, facts)) {
    // Cut short while it was written, or no journal at all: the history was not touched yet.
    return takeAway() ? HistoryOutcome{} : Failure(HistoryError::kJournalBlocked, place.path);
  }
  if (!Matches(history, *journal, facts)) {
    journal->Close();
    return KeepAside(files, place.path);
  }
  if (!facts.firstFormat && !facts.stamped) {
    // As the save does: the new length on the disk and stamped before any old byte changes.
    std::int64_t length = 0;
    os::FileStamp extended;
    os::FileError why = os::FileError::kOther;
    if (!history.Length(length) || !Extend(history, length, facts.content, buffer, &why)) {
      journal->Close();
      return Failure(WriteError(why), historyPath);
    }
    if (!history.Flush() || !history.Stamp(extended) ||
        !WriteStamp(*journal, facts, extended.modified)) {
      if (history.SetLength(length)) history.Flush();
      journal->Close();
      return Failure(HistoryError::kFailed, historyPath);
    }
  }
  if (!Overwrite(*journal, history, facts.content, buffer) &&
      !Overwrite(*journal, history, facts.content, buffer)) {
    const HistoryError error = WriteError(history.Error());
    journal->Close();  // the journal stays for the next time
    return Failure(error, historyPath);
  }
  return takeAway() ? HistoryOutcome{} : Failure(HistoryError::kJournalBlocked, place.path);
}

// Recovers from the journal beside the history, then from one in the state folder.
HistoryOutcome RecoverAll(os::FileSystem& files, os::File& history, const std::string& historyPath,
                          std::string_view historyFolder, Buffer buffer) {
  const JournalPlace beside{JournalPath(historyFolder), std::string(historyFolder)};
  if (HistoryOutcome outcome = Recover(files, history, historyPath, beside, buffer);
      !outcome.ok()) {
    return outcome;
  }
  if (const std::optional<JournalPlace> state = StatePlace(files, historyFolder, false)) {
    return Recover(files, history, historyPath, *state, buffer);
  }
  return {};
}

// The history's first bytes: the whole history or kMoveBufferSize bytes.
bool ReadHead(os::File& history, std::int64_t length, Buffer buffer, std::string_view& head) {
  const std::size_t size = Size(std::min<std::int64_t>(length, kMoveBufferSize));
  if (!history.Seek(0) || !history.Read(buffer.data(), size)) return false;
  head = std::string_view(buffer.data(), size);
  return true;
}

// The length of the byte-order mark that opens a history in `encoding`, if `head` has it.
std::size_t MarkLength(std::string_view head, HistoryEncoding encoding) {
  switch (encoding) {
    case HistoryEncoding::kUtf8WithMark:
      return head.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    case HistoryEncoding::kUtf16Le:
    case HistoryEncoding::kUtf16Be:
      return 2;
    default:
      return 0;
  }
}

// Makes the journal new, beside the history or, where its folder cannot be written, in the
// user's state folder.
std::unique_ptr<os::File> MakeJournal(os::FileSystem& files, std::string_view historyFolder,
                                      const std::string& historyPath, JournalPlace& place,
                                      HistoryOutcome& outcome) {
  place = {JournalPath(historyFolder), std::string(historyFolder)};
  os::FileError why = os::FileError::kNone;
  std::unique_ptr<os::File> journal = files.Open(place.path, os::Opening::kCreateNew, &why);
  if (!journal && why == os::FileError::kDenied) {
    const std::optional<JournalPlace> state = StatePlace(files, historyFolder, true);
    if (!state) {
      outcome = Failure(HistoryError::kReadOnly, historyPath);
      return nullptr;
    }
    place = *state;
    journal = files.Open(place.path, os::Opening::kCreateNew, &why);
  }
  if (journal) return journal;
  switch (why) {
    case os::FileError::kExists:
    case os::FileError::kLink:
    case os::FileError::kNotRegular:
      outcome = Failure(HistoryError::kJournalBlocked, place.path);
      break;
    case os::FileError::kNoSpace:
      outcome = Failure(HistoryError::kDiskFull, historyPath);
      break;
    case os::FileError::kDenied:
      outcome = Failure(HistoryError::kReadOnly, historyPath);
      break;
    case os::FileError::kMissing:
      outcome = Failure(HistoryError::kFolderMissing, historyPath);
      break;
    default:
      outcome = Failure(HistoryError::kFailed, place.path);
  }
  return nullptr;
}

// Whether the disks have room for the journal (`journalSize` bytes) and for the history's `n`
// new bytes. Where the room cannot be known, the writes will tell.
bool HasRoom(os::FileSystem& files, const JournalPlace& place, std::string_view historyFolder,
             std::int64_t journalSize, std::int64_t n) {
  std::int64_t free = 0;
  if (place.folder == historyFolder) {
    return !files.FreeSpace(place.folder, free) || free >= journalSize + n;
  }
  if (files.FreeSpace(place.folder, free) && free < journalSize) return false;
  return !files.FreeSpace(std::string(historyFolder), free) || free >= n;
}

// The save, with the history open and locked.
HistoryOutcome SaveLocked(os::FileSystem& files, os::File& history, const std::string& historyPath,
                          std::string_view resultsText, std::string_view historyFolder,
                          os::TextSystem system, Buffer buffer) {
  if (HistoryOutcome recovered = RecoverAll(files, history, historyPath, historyFolder, buffer);
      !recovered.ok()) {
    return recovered;
  }

  std::int64_t oldLength = 0;
  std::string_view head;
  os::FileStamp identity;
  if (!history.Length(oldLength) || !ReadHead(history, oldLength, buffer, head) ||
      !history.Stamp(identity)) {
    return Failure(HistoryError::kFailed, historyPath);
  }
  // A history just made: its name goes to the disk before a journal is written against it.
  if (oldLength == 0) files.FlushFolder(std::string(historyFolder));
  const HistoryEncoding encoding =
      ChooseEncoding(head, oldLength <= static_cast<std::int64_t>(kMoveBufferSize), system);
  const std::size_t mark = MarkLength(head, encoding);
  const std::int64_t at = static_cast<std::int64_t>(mark);
  std::string inserted = EncodeBlock(resultsText, encoding);
  if (encoding == HistoryEncoding::kUtf8WithMark && mark == 0) inserted.insert(0, kUtf8Mark);
  const std::int64_t n = static_cast<std::int64_t>(inserted.size());
  const std::int64_t newLength = oldLength + n;

  JournalPlace place;
  HistoryOutcome outcome;
  const std::unique_ptr<os::File> journal =
      MakeJournal(files, historyFolder, historyPath, place, outcome);
  if (!journal) return outcome;
  const auto discard = [&] {
    journal->Remove();
    journal->Close();
  };
  if (!HasRoom(files, place, historyFolder, newLength + static_cast<std::int64_t>(kTrailerSize),
               n)) {
    discard();
    return Failure(HistoryError::kDiskFull, historyPath);
  }
  if (!WriteJournal(*journal, history, oldLength, at, inserted, identity, buffer) ||
      !journal->Flush() || !files.FlushFolder(place.folder)) {
    const HistoryError error = WriteError(journal->Error());
    discard();  // the history is as it was
    return Failure(error, error == HistoryError::kFailed ? place.path : historyPath);
  }
  // The room for the new bytes first: a full disk shows before any old byte is overwritten. The
  // history is then as it was once its old length is back on the disk, and the journal can go.
  // Once the new length is on the disk the journal is stamped with the history's time, so that
  // a later recovery knows the history has not been touched since.
  os::FileError why = os::FileError::kOther;
  if (!Extend(history, oldLength, newLength, buffer, &why)) {
    discard();
    return Failure(WriteError(why), historyPath);
  }
  JournalFacts facts;
  facts.content = newLength;
  os::FileStamp extended;
  bool stamped = history.Flush() && history.Stamp(extended);
  if (stamped) {
    // The trailer's checksum, as WriteJournal put it, is read back rather than worked out again.
    char sum[8];
    stamped = journal->Seek(newLength + 56) && journal->Read(sum, 8);
    facts.trailerSum = GetNumber(sum);
    stamped = stamped && WriteStamp(*journal, facts, extended.modified);
  }
  if (!stamped) {
    const HistoryError error = WriteError(history.Error());
    if (history.SetLength(oldLength) && history.Flush()) {
      discard();
    } else {
      journal->Close();
    }
    return Failure(error, historyPath);
  }
  if (!Overwrite(*journal, history, newLength, buffer) &&
      !Overwrite(*journal, history, newLength, buffer)) {
    const HistoryError error = WriteError(history.Error());
    journal->Close();  // the next recovery redoes it
    return Failure(error, historyPath);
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
  if (head.starts_with(kUtf16LeMark)) return HistoryEncoding::kUtf16Le;
  if (head.starts_with(kUtf16BeMark)) return HistoryEncoding::kUtf16Be;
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
  std::string utf8 = JoinText({Utf8FromGbk(resultsText), kHistoryBlockEnd});
  if (encoding != HistoryEncoding::kUtf16Le && encoding != HistoryEncoding::kUtf16Be) return utf8;
  const std::u16string units = Utf16FromUtf8(utf8);
  const bool little = encoding == HistoryEncoding::kUtf16Le;
  std::string bytes(2 * units.size(), '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i + (little ? 0 : 1)] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + (little ? 1 : 0)] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

std::string StateJournalName(std::string_view historyFullPath) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t sum = SumOf(historyFullPath.data(), historyFullPath.size());
  std::string name = "allbak-0000000000000000.journal";
  for (int i = 0; i < 16; ++i, sum >>= 4) name[22 - i] = kDigits[sum & 0xF];
  return name;
}

namespace {

HistoryError OpenError(os::FileError why) {
  switch (why) {
    case os::FileError::kMissing:
      return HistoryError::kFolderMissing;
    case os::FileError::kNotRegular:
    case os::FileError::kLink:
      return HistoryError::kNotAFile;
    case os::FileError::kDenied:
      return HistoryError::kReadOnly;
    case os::FileError::kNoSpace:
      return HistoryError::kDiskFull;
    case os::FileError::kBusy:
      return HistoryError::kLocked;
    default:
      return HistoryError::kFailed;
  }
}

HistoryError LockError(os::File& history) {
  return history.Error() == os::FileError::kBusy ? HistoryError::kLocked : HistoryError::kFailed;
}

}  // namespace

HistoryOutcome SaveHistory(os::FileSystem& files, std::string_view resultsText,
                           std::string_view historyFolder, os::TextSystem system) {
  const std::string historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Opened to be created if it is missing: a missing name is a missing folder, which is never
  // made again here (it may have been moved, with the history in it).
  const std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kUpdate, &why);
  if (!history) return Failure(OpenError(why), historyPath);
  HistoryOutcome outcome;
  if (history->Lock()) {
    std::array<char, kMoveBufferSize> buffer;
    outcome = SaveLocked(files, *history, historyPath, resultsText, historyFolder, system, buffer);
  } else {
    outcome = Failure(LockError(*history), historyPath);
  }
  history->Close();
  return outcome;
}

HistoryOutcome RecoverHistory(os::FileSystem& files, std::string_view historyFolder) {
  const std::string historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Without a history no journal is redone: whatever was saved into it, the user took it away.
  const std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kExisting, &why);
  if (!history) {
    if (why == os::FileError::kMissing) return {};
    return Failure(OpenError(why), historyPath);
  }
  std::array<char, kMoveBufferSize> buffer;
  HistoryOutcome outcome;
  if (history->Lock()) {
    outcome = RecoverAll(files, *history, historyPath, historyFolder, buffer);
  } else {
    outcome = Failure(LockError(*history), historyPath);
  }
  history->Close();
  return outcome;
}

HistoryOutcome SaveHistory(std::string_view resultsText, std::string_view historyFolder,
                           os::TextSystem system) {
  os::SystemFileSystem files;
  return SaveHistory(files, resultsText, historyFolder, system);
}

HistoryOutcome ViewHistory(os::FileSystem& files, std::string_view historyFolder) {
  const std::string historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Looked at, never made: an empty file is no history to show. One that cannot be written
  // cannot be recovered either, and is shown as it is.
  if (files.Open(historyPath, os::Opening::kExisting, &why)) {
    if (HistoryOutcome recovered = RecoverHistory(files, historyFolder); !recovered.ok()) {
      return recovered;
    }
  } else if (why == os::FileError::kMissing) {
    return Failure(HistoryError::kNoHistory, historyPath);
  } else if (why != os::FileError::kDenied) {
    return Failure(OpenError(why), historyPath);
  }
  switch (os::OpenDocument(historyPath)) {
    case os::Opened::kYes:
      return {};
    case os::Opened::kNoOpener:
      return Failure(HistoryError::kNoOpener, historyPath);
    case os::Opened::kFailed:
      break;
  }
  return Failure(HistoryError::kFailed, historyPath);
}

HistoryOutcome ViewHistory(std::string_view historyFolder) {
  os::SystemFileSystem files;
  return ViewHistory(files, historyFolder);
}

}  // namespace quwei
