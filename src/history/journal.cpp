#include "history/journal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quwei {

void Checksum::Add(const char* data, std::size_t size) {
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

std::uint64_t Checksum::Value() const {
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

std::uint64_t Checksum::Load(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t Checksum::Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kP2, 31) * kP1;
}

void Checksum::Stripe(const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load(p + 8 * i));
}

namespace {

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
constexpr std::size_t kTrailerSize = kJournalTrailerSize;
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

std::size_t Size(std::int64_t m) {
  return static_cast<std::size_t>(m);
}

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
bool Copy(os::File& from, os::File& to, std::int64_t count, CopyBuffer buffer, Checksum* sum) {
  while (count > 0) {
    const std::int64_t m = std::min<std::int64_t>(count, kCopyBufferSize);
    if (!from.Read(buffer.data(), Size(m))) return false;
    if (sum) sum->Add(buffer.data(), Size(m));
    if (!to.Write(buffer.data(), Size(m))) return false;
    count -= m;
  }
  return true;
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
                    CopyBuffer buffer) {
  Checksum sum;
  if (!journal.Seek(0)) return false;
  for (std::int64_t left = content; left > 0;) {
    const std::int64_t m = std::min<std::int64_t>(left, kCopyBufferSize);
    if (!journal.Read(buffer.data(), Size(m))) return false;
    sum.Add(buffer.data(), Size(m));
    left -= m;
  }
  return sum.Value() == expected;
}

// Reads the trailer of a journal and checks the content: false when it is not sound.
bool ReadJournal(os::File& journal, CopyBuffer buffer, JournalFacts& facts) {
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

// Whether each of the history's first `length` bytes is the old byte at its place (a zero past
// the old end) or, once the journal is stamped, the new one.
bool BytesMatch(os::File& history, os::File& journal, const JournalFacts& facts,
                std::int64_t length) {
  const std::int64_t n = facts.content - facts.oldLength;
  // A block no longer than the buffer: the old bytes of a piece lie in the journal within the
  // piece's own bytes and the n after them, so that one read of the journal gives both.
  const bool near = n <= static_cast<std::int64_t>(kCopyBufferSize);
  std::vector<char> space(4 * kCopyBufferSize);
  char* const seen = space.data();
  char* const fresh = seen + kCopyBufferSize;  // and, when near, the n bytes after the piece
  char* const moved = fresh + 2 * kCopyBufferSize;
  for (std::int64_t from = 0; from < length;) {
    const std::int64_t m = std::min<std::int64_t>(kCopyBufferSize, length - from);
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
  return BytesMatch(history, journal, facts, length);
}

// Gives a journal that belongs to no history as it is now a name of its own beside it; it is
// never deleted, since it may hold the only whole copy of what was saved. A file that is no
// journal of the program's is not its to delete either: it goes aside under a name of its own.
HistoryOutcome KeepAside(os::FileSystem& files, const Utf8Path& path, bool journal) {
  const std::string_view suffix = journal ? ".kept-" : ".not-ours-";
  for (int i = 1; i <= 100; ++i) {
    Utf8Path kept(JoinText({path.view(), suffix, std::to_string(i)}));
    if (files.Rename(path, kept)) {
      HistoryOutcome outcome;
      outcome.keptAside.push_back({journal, std::move(kept)});
      return outcome;
    }
  }
  return FailedOutcome(FailureReason::kJournalBlocked, path);
}

// Whether a journal whose trailer is not sound is one of the program's, cut short while it was
// written (or torn by a power cut): it begins with the magic value at the trailer's place (see
// WriteJournal), or holds nothing but zeros and maybe the first bytes of that value.
bool IsOursCutShort(os::File& journal, CopyBuffer buffer) {
  std::int64_t length = 0;
  if (!journal.Length(length)) return false;
  char tail[kTrailerSize];
  if (length >= static_cast<std::int64_t>(kTrailerSize) &&
      journal.Seek(length - static_cast<std::int64_t>(kTrailerSize)) &&
      journal.Read(tail, sizeof tail) && std::string_view(tail, 8) == kJournalMagic) {
    return true;
  }
  const std::size_t last = Size(std::min<std::int64_t>(length, 8));
  std::size_t magic = 0;
  if (last > 0 && journal.Seek(length - static_cast<std::int64_t>(last)) &&
      journal.Read(tail, last)) {
    for (std::size_t k = last; k > 0 && magic == 0; --k) {
      if (std::string_view(tail + last - k, k) == kJournalMagic.substr(0, k)) magic = k;
    }
  }
  if (!journal.Seek(0)) return false;
  for (std::int64_t left = length - static_cast<std::int64_t>(magic); left > 0;) {
    const std::int64_t m = std::min<std::int64_t>(left, kCopyBufferSize);
    if (!journal.Read(buffer.data(), Size(m))) return false;
    if (std::any_of(buffer.data(), buffer.data() + m, [](char c) { return c != 0; })) return false;
    left -= m;
  }
  return true;
}

// Where no journal could be opened (for the reason `why`): nothing is there, or what is there
// (a link, a folder, a FIFO, a file the program cannot write) is taken out of the way.
HistoryOutcome ClearPlace(os::FileSystem& files, const JournalPlace& place, os::FileError why) {
  switch (why) {
    case os::FileError::kMissing:
      return {};
    case os::FileError::kLink:
    case os::FileError::kNotRegular:
      // A link, a FIFO or an empty folder holds nothing of anyone's.
      if (files.RemoveName(place.path)) return {};
      return FailedOutcome(FailureReason::kJournalBlocked, place.path);
    case os::FileError::kDenied:
      // A file the program could not have written (another user's, or read-only).
      return KeepAside(files, place.path, /*journal=*/false);
    default:
      return FailedOutcome(FailureReason::kFailed, place.path);
  }
}

}  // namespace

std::uint64_t SumOf(const char* data, std::size_t size) {
  Checksum sum;
  sum.Add(data, size);
  return sum.Value();
}

bool WriteJournal(os::File& journal, os::File& history, std::int64_t oldLength, std::int64_t at,
                  std::string_view inserted, const os::FileStamp& identity, CopyBuffer buffer) {
  // The magic value at the trailer's place first, and on the disk, so that a journal cut short
  // later on is still known for the program's own (see IsOursCutShort).
  const auto content = oldLength + static_cast<std::int64_t>(inserted.size());
  char first[kTrailerSize] = {};
  std::memcpy(first, kJournalMagic.data(), 8);
  if (!journal.Seek(content) || !journal.Write(first, sizeof first) || !journal.Flush() ||
      !journal.Seek(0)) {
    return false;
  }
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

bool StampJournal(os::File& journal, std::int64_t content, std::int64_t modified) {
  // The trailer's checksum, as WriteJournal put it, is read back rather than worked out again.
  char sum[8];
  if (!journal.Seek(content + 56) || !journal.Read(sum, 8)) return false;
  JournalFacts facts;
  facts.content = content;
  facts.trailerSum = GetNumber(sum);
  return WriteStamp(journal, facts, modified);
}

// The room is reserved, not merely the length changed: ftruncate (and SetEndOfFile where it
// reserves no clusters, as under Wine) leaves a hole that would fill, and fail, only later, when
// a redo of the save may find the disk full with the history grown by zeros. Where the file
// system cannot reserve, real writes of zeros take the room instead (tmpfs, ext4 with delayed
// allocation and NTFS alike find a full disk at the write). A failure cuts the history back to
// `length` at once: no zeros are left for anyone to see.
bool ExtendHistory(os::File& history, std::int64_t length, std::int64_t newLength,
                   CopyBuffer buffer, os::FileError* why) {
  if (newLength <= length) return true;
  if (history.Reserve(newLength)) return true;
  bool extended = history.Error() == os::FileError::kUnsupported;
  if (extended) {
    std::memset(buffer.data(), 0, buffer.size());
    extended = history.Seek(length);
    for (std::int64_t at = length; extended && at < newLength;) {
      const std::int64_t m = std::min<std::int64_t>(newLength - at, kCopyBufferSize);
      extended = history.Write(buffer.data(), Size(m));
      at += m;
    }
  }
  if (!extended) {
    if (why) *why = history.Error();
    if (history.SetLength(length)) history.Flush();
  }
  return extended;
}

bool OverwriteHistory(os::File& journal, os::File& history, std::int64_t content,
                      CopyBuffer buffer) {
  std::int64_t length = 0;
  if (!history.Length(length) || !ExtendHistory(history, length, content, buffer)) return false;
  if (!journal.Seek(0) || !history.Seek(0) || !Copy(journal, history, content, buffer, nullptr)) {
    return false;
  }
  if (length > content && !history.SetLength(content)) return false;
  return history.Flush();
}

bool RemoveJournal(os::FileSystem& files, os::File& journal, const JournalPlace& place) {
  const bool byHandle = journal.Remove();
  journal.Close();
  if (!byHandle && !files.RemoveName(place.path)) return false;
  files.FlushFolder(place.folder);  // a failure leaves it to the recovery's check
  return true;
}

HistoryOutcome FailedOutcome(FailureReason reason, Utf8PathView path) {
  HistoryOutcome outcome;
  outcome.error = reason;
  outcome.path = Utf8Path(path);
  return outcome;
}

FailureReason WriteError(os::FileError why) {
  switch (why) {
    case os::FileError::kNoSpace:
      return FailureReason::kDiskFull;
    case os::FileError::kDenied:
      return FailureReason::kReadOnly;
    default:
      return FailureReason::kFailed;
  }
}

// A sound journal is redone a second time if the first fails part-way.
HistoryOutcome RecoverFromJournal(os::FileSystem& files, os::File& history,
                                  Utf8PathView historyPath, const JournalPlace& place,
                                  CopyBuffer buffer) {
  os::FileError why = os::FileError::kNone;
  const std::unique_ptr<os::File> journal = files.Open(place.path, os::Opening::kOwnExisting, &why);
  if (!journal) return ClearPlace(files, place, why);
  const auto takeAway = [&] { return RemoveJournal(files, *journal, place); };
  JournalFacts facts;
  if (!ReadJournal(*journal, buffer, facts)) {
    // Cut short while it was written: the history was not touched yet. A file that is no
    // journal of the program's is kept.
    if (!IsOursCutShort(*journal, buffer)) {
      journal->Close();
      return KeepAside(files, place.path, /*journal=*/false);
    }
    return takeAway() ? HistoryOutcome{}
                      : FailedOutcome(FailureReason::kJournalBlocked, place.path);
  }
  if (!Matches(history, *journal, facts)) {
    journal->Close();
    return KeepAside(files, place.path, /*journal=*/true);
  }
  if (!facts.firstFormat && !facts.stamped) {
    // As the save does: the new length on the disk and stamped before any old byte changes.
    // Until then every old byte is whole, so a failure cuts the history back to its old length:
    // the zeros of a save that was cut short while it extended the history go too.
    std::int64_t length = 0;
    os::FileStamp extended;
    os::FileError why = os::FileError::kOther;
    const auto cutBack = [&] {
      if (history.SetLength(facts.oldLength)) history.Flush();
      journal->Close();
    };
    if (!history.Length(length) || !ExtendHistory(history, length, facts.content, buffer, &why)) {
      cutBack();
      return FailedOutcome(WriteError(why), historyPath);
    }
    if (!history.Flush() || !history.Stamp(extended) ||
        !WriteStamp(*journal, facts, extended.modified)) {
      cutBack();
      return FailedOutcome(FailureReason::kFailed, historyPath);
    }
  }
  if (!OverwriteHistory(*journal, history, facts.content, buffer) &&
      !OverwriteHistory(*journal, history, facts.content, buffer)) {
    const FailureReason error = WriteError(history.Error());
    journal->Close();  // the journal stays for the next time
    return FailedOutcome(error, historyPath);
  }
  return takeAway() ? HistoryOutcome{} : FailedOutcome(FailureReason::kJournalBlocked, place.path);
}

}  // namespace quwei
