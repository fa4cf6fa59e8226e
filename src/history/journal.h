// The journal of a save: the history's whole new content and a trailer that says what it holds
// and which file it was written against. Written, stamped, checked, written over the history and
// recovered from here; where it lies and when a save writes it is history.cpp's. Over os/.
//
// A save never half-happens. The complete new content of the history first goes to a journal,
// which ends in a trailer (a magic value, the length and a checksum, and what the history was: its
// old length, its device and inode or file ID, and, once the history has room for the block, its
// modification time); once the journal is on the disk, the content is written over the history in
// place, and the journal is deleted. The journal lies beside the history, or in the user's state
// folder when the history's folder cannot be written; it is always made new, and never through a
// link. A journal left by a save that was cut short is dealt with before every save and every
// view: written over the history again if it is sound and the history is the file it was written
// against, in a state the save could have left; kept aside under a name of its own if the history
// has changed since (the user's edits stay); deleted if its trailer is not sound (the history was
// not touched yet). Saves and this recovery hold an exclusive lock on the history, waited for
// no longer than os::kLockWaitMilliseconds. The history's folder is never made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "history/history.h"
#include "os/file.h"

namespace quwei::history {

// The size of the one buffer through which a save and a recovery read and copy the history's and
// the journal's bytes.
inline constexpr std::size_t kCopyBufferSize = 64 * 1024;
using CopyBuffer = std::span<char, kCopyBufferSize>;

// The trailer's size: a journal is its content and this many bytes more.
inline constexpr std::size_t kJournalTrailerSize = 80;

// A 64-bit checksum of a byte stream, fed in pieces of any size: four lanes of multiply-rotate
// rounds over 8-byte words (the scheme of xxHash64), fast enough to cost little next to the disk.
// Journals on users' disks and the names of journals in the state folder hold its values.
class Checksum {
 public:
  void Add(const char* data, std::size_t size);
  std::uint64_t Value() const;

 private:
  static constexpr std::size_t kStripe = 32;
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87u, kP2 = 0xC2B2AE3D27D4EB4Fu,
                                 kP3 = 0x165667B19E3779F9u, kP4 = 0x85EBCA77C2B2AE63u,
                                 kP5 = 0x27D4EB2F165667C5u;

  static std::uint64_t Load(const unsigned char* p);
  static std::uint64_t Round(std::uint64_t lane, std::uint64_t word);
  void Stripe(const unsigned char* p);

  std::uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  unsigned char pending_[kStripe];
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};

// A Checksum of one piece, as the trailer and the stamp of a journal carry it.
std::uint64_t SumOf(const char* data, std::size_t size);

// Where a journal may lie: beside the history, or in the user's state folder.
struct JournalPlace {
  lookup::Utf8Path path;
  lookup::Utf8Path folder;
};

// Writes the new content to the journal: the history's first `at` bytes, `inserted`, the rest of
// its `oldLength` bytes; then the trailer, which records `identity`, without its stamp. The
// trailer's magic value is put at its place, and on the disk, before anything else.
bool WriteJournal(os::File& journal, os::File& history, std::int64_t oldLength, std::int64_t at,
                  std::string_view inserted, const os::FileStamp& identity, CopyBuffer buffer);

// Puts `modified`, the history's time once it has the journal's `content` bytes, into the stamp
// of the journal that WriteJournal wrote, and the stamp on the disk.
bool StampJournal(os::File& journal, std::int64_t content, std::int64_t modified);

// Makes the history `newLength` bytes long, zeros after its `length` bytes, with their room on
// the disk reserved (or, where it cannot be, written). A failure cuts it back to `length` at
// once, and tells why in `why` if given.
bool ExtendHistory(os::File& history, std::int64_t length, std::int64_t newLength,
                   CopyBuffer buffer, os::FileError* why = nullptr);

// Writes the journal's `content` bytes over the history, from the start, and gives the history
// that length. Safe to repeat any number of times.
bool OverwriteHistory(os::File& journal, os::File& history, std::int64_t content,
                      CopyBuffer buffer);

// Deletes the journal's name, through the open journal or else by the name (a read-only file
// refuses the first on Windows), and closes it; false if the name is left. Then syncs the folder,
// so that no power cut brings back a journal that is done with, to be redone over a history the
// user has edited since. Windows has no sync of a folder (FlushFolder does nothing there): there
// the recovery's check that the history is the file the journal was written against, in a state
// the save could have left, covers it.
bool RemoveJournal(os::FileSystem& files, os::File& journal, const JournalPlace& place);

// With the history open and locked: deals with whatever lies at the journal's place. A sound
// journal that belongs to the history as it is now is redone, one that does not is kept aside,
// one of the program's cut short before its trailer is deleted; a file that is no journal of the
// program's is kept aside under a new name (never deleted), and a link, a FIFO or an empty
// folder is taken out of the way. What was kept aside is in the outcome's keptAside. Fails when
// something is left that could not be dealt with: the history is then not to be touched.
HistoryOutcome RecoverFromJournal(os::FileSystem& files, os::File& history,
                                  lookup::Utf8PathView historyPath, const JournalPlace& place,
                                  CopyBuffer buffer);

// The outcome of a save or a view that failed for `reason`, about the file at `path`.
HistoryOutcome FailedOutcome(lookup::FailureReason reason, lookup::Utf8PathView path);

// What a failed write of the history or of the journal comes to.
lookup::FailureReason WriteError(os::FileError why);

}  // namespace quwei::history
