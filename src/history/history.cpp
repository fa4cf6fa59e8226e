#include "history/history.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "encoding/codepage.h"
#include "history/journal.h"
#include "os/open_document.h"
#include "os/process.h"

namespace quwei::history {
namespace {

constexpr std::string_view kHistoryFileName = "allbak.txt";
constexpr std::string_view kJournalFileName = "allbak.txt.journal";

// The journal's place in the user's state folder (made there if `make`), named after the
// history's full path; none without a state folder.
std::optional<JournalPlace> StatePlace(os::FileSystem& files, lookup::Utf8PathView historyFolder,
                                       bool make) {
  lookup::Utf8Path state = files.StateFolder(make);
  if (state.empty()) return std::nullopt;
  const char separator = os::PathSeparator();
  const lookup::Utf8Path full =
      files.FullPath(historyFolder.empty() ? lookup::Utf8PathView(std::string_view(&separator, 1))
                                           : historyFolder);
  std::string_view folder = full.view();
  if (folder.ends_with(separator)) folder.remove_suffix(1);
  const std::string name = StateJournalName(HistoryPath(lookup::Utf8PathView(folder)));
  lookup::Utf8Path path = lookup::JoinPath(state, separator, lookup::Utf8PathView(name));
  return JournalPlace{std::move(path), std::move(state)};
}

// Recovers from the journal beside the history, then from one in the state folder.
HistoryOutcome RecoverAll(os::FileSystem& files, os::File& history,
                          const lookup::Utf8Path& historyPath, lookup::Utf8PathView historyFolder,
                          CopyBuffer buffer) {
  const JournalPlace beside{JournalPath(historyFolder), lookup::Utf8Path(historyFolder)};
  HistoryOutcome outcome = RecoverFromJournal(files, history, historyPath, beside, buffer);
  if (!outcome.ok()) return outcome;
  if (const std::optional<JournalPlace> state = StatePlace(files, historyFolder, false)) {
    std::vector<KeptAside> kept = std::move(outcome.keptAside);
    outcome = RecoverFromJournal(files, history, historyPath, *state, buffer);
    kept.insert(kept.end(), outcome.keptAside.begin(), outcome.keptAside.end());
    outcome.keptAside = std::move(kept);
  }
  return outcome;
}

// Whether anything lies at either place of the journal, to be recovered from (or cleared away).
bool JournalMayBeLeft(os::FileSystem& files, lookup::Utf8PathView historyFolder) {
  const auto there = [&files](lookup::Utf8PathView path) {
    os::FileError why = os::FileError::kNone;
    return files.Open(path, os::Opening::kOwnExisting, &why) != nullptr ||
           why != os::FileError::kMissing;
  };
  if (there(JournalPath(historyFolder))) return true;
  const std::optional<JournalPlace> state = StatePlace(files, historyFolder, false);
  return state && there(state->path);
}

// The history's first bytes: the whole history or kCopyBufferSize bytes.
bool ReadHead(os::File& history, std::int64_t length, CopyBuffer buffer, std::string_view& head) {
  const auto size = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBufferSize));
  if (!history.Seek(0) || !history.Read(buffer.data(), size)) return false;
  head = std::string_view(buffer.data(), size);
  return true;
}

// What a save of `resultsText` puts into a history of `length` bytes that begins with `head`: the
// block in the history's encoding, and where it goes, after the byte-order mark the history opens
// with. A history that takes UTF-8 with a mark and has none yet (an empty one) gets it first.
struct NewBlock {
  std::int64_t at = 0;
  std::string bytes;
};

NewBlock BlockFor(std::string_view head, std::int64_t length, std::string_view resultsText,
                  os::TextSystem system) {
  const HistoryEncoding encoding =
      ChooseEncoding(head, length <= static_cast<std::int64_t>(kCopyBufferSize), system);
  NewBlock block{0, EncodeBlock(resultsText, encoding)};
  switch (encoding) {
    case HistoryEncoding::kUtf8WithMark:
      if (head.starts_with(kUtf8Mark)) {
        block.at = static_cast<std::int64_t>(kUtf8Mark.size());
      } else {
        block.bytes.insert(0, kUtf8Mark);
      }
      break;
    case HistoryEncoding::kUtf16Le:
    case HistoryEncoding::kUtf16Be:
      block.at = 2;
      break;
    default:
      break;
  }
  return block;
}

// A journal just made, open, and where it lies; or, without the file, why it could not be made.
struct MadeJournal {
  std::unique_ptr<os::File> file;
  JournalPlace place;
  HistoryOutcome failure;
};

// Makes the journal new, beside the history or, where its folder cannot be written, in the
// user's state folder.
MadeJournal MakeJournal(os::FileSystem& files, lookup::Utf8PathView historyFolder,
                        const lookup::Utf8Path& historyPath) {
  MadeJournal made{nullptr, {JournalPath(historyFolder), lookup::Utf8Path(historyFolder)}, {}};
  os::FileError why = os::FileError::kNone;
  made.file = files.Open(made.place.path, os::Opening::kCreateNew, &why);
  if (!made.file && why == os::FileError::kDenied) {
    const std::optional<JournalPlace> state = StatePlace(files, historyFolder, true);
    if (!state) {
      made.failure = FailedOutcome(lookup::FailureReason::kReadOnly, historyPath);
      return made;
    }
    made.place = *state;
    made.file = files.Open(made.place.path, os::Opening::kCreateNew, &why);
  }
  if (made.file) return made;
  switch (why) {
    case os::FileError::kExists:
    case os::FileError::kLink:
    case os::FileError::kNotRegular:
      made.failure = FailedOutcome(lookup::FailureReason::kJournalBlocked, made.place.path);
      break;
    case os::FileError::kNoSpace:
      made.failure = FailedOutcome(lookup::FailureReason::kDiskFull, historyPath);
      break;
    case os::FileError::kDenied:
      made.failure = FailedOutcome(lookup::FailureReason::kReadOnly, historyPath);
      break;
    case os::FileError::kMissing:
      made.failure = FailedOutcome(lookup::FailureReason::kFolderMissing, historyPath);
      break;
    default:
      made.failure = FailedOutcome(lookup::FailureReason::kFailed, made.place.path);
  }
  return made;
}

// Whether the disks have room for the journal (`journalSize` bytes) and for the history's `n`
// new bytes; if not, a kDiskFull outcome that says how much the full disk needs and has. Where
// the room cannot be known, the writes will tell.
bool HasRoom(os::FileSystem& files, const JournalPlace& place, lookup::Utf8PathView historyFolder,
             std::int64_t journalSize, std::int64_t n, HistoryOutcome& outcome) {
  const auto lacks = [&outcome](std::int64_t needed, std::int64_t free) {
    outcome.error = lookup::FailureReason::kDiskFull;
    outcome.needed = needed;
    outcome.available = free;
    return false;
  };
  std::int64_t free = 0;
  if (place.folder == historyFolder) {
    if (files.FreeSpace(place.folder, free) && free < journalSize + n) {
      return lacks(journalSize + n, free);
    }
    return true;
  }
  if (files.FreeSpace(place.folder, free) && free < journalSize) return lacks(journalSize, free);
  if (files.FreeSpace(historyFolder, free) && free < n) return lacks(n, free);
  return true;
}

// The save, with the history open, locked and recovered.
HistoryOutcome SaveRecovered(os::FileSystem& files, os::File& history,
                             const lookup::Utf8Path& historyPath, std::string_view resultsText,
                             lookup::Utf8PathView historyFolder, os::TextSystem system,
                             CopyBuffer buffer) {
  std::int64_t oldLength = 0;
  std::string_view head;
  os::FileStamp identity;
  if (!history.Length(oldLength) || !ReadHead(history, oldLength, buffer, head) ||
      !history.Stamp(identity)) {
    return FailedOutcome(lookup::FailureReason::kFailed, historyPath);
  }
  // When the history has just been made, its name is flushed to the disk before any journal is
  // written against it.
  if (oldLength == 0) files.FlushFolder(historyFolder);
  const NewBlock block = BlockFor(head, oldLength, resultsText, system);
  const std::int64_t n = static_cast<std::int64_t>(block.bytes.size());
  const std::int64_t newLength = oldLength + n;

  MadeJournal made = MakeJournal(files, historyFolder, historyPath);
  if (!made.file) return std::move(made.failure);
  const std::unique_ptr<os::File> journal = std::move(made.file);
  const JournalPlace& place = made.place;
  const auto discard = [&] { RemoveJournal(files, *journal, place); };
  if (HistoryOutcome room;
      !HasRoom(files, place, historyFolder,
               newLength + static_cast<std::int64_t>(kJournalTrailerSize), n, room)) {
    discard();
    room.path = historyPath;
    return room;
  }
  if (!WriteJournal(*journal, history, oldLength, block.at, block.bytes, identity, buffer) ||
      !journal->Flush() || !files.FlushFolder(place.folder)) {
    const lookup::FailureReason error = WriteError(journal->Error());
    discard();  // the history is as it was
    return FailedOutcome(error, error == lookup::FailureReason::kFailed ? place.path : historyPath);
  }
  // The room for the new bytes first: a full disk shows before any old byte is overwritten. The
  // history is then as it was once its old length is back on the disk, and the journal can go.
  // Once the new length is on the disk the journal is stamped with the history's time, so that
  // a later recovery knows the history has not been touched since.
  os::FileError why = os::FileError::kOther;
  if (!ExtendHistory(history, oldLength, newLength, buffer, &why)) {
    discard();
    return FailedOutcome(WriteError(why), historyPath);
  }
  os::FileStamp extended;
  if (!history.Flush() || !history.Stamp(extended) ||
      !StampJournal(*journal, newLength, extended.modified)) {
    const lookup::FailureReason error = WriteError(history.Error());
    if (history.SetLength(oldLength) && history.Flush()) {
      discard();
    } else {
      journal->Close();
    }
    return FailedOutcome(error, historyPath);
  }
  if (!OverwriteHistory(*journal, history, newLength, buffer) &&
      !OverwriteHistory(*journal, history, newLength, buffer)) {
    const lookup::FailureReason error = WriteError(history.Error());
    journal->Close();  // the next recovery redoes it
    return FailedOutcome(error, historyPath);
  }
  discard();
  return {};
}

// The save, with the history open and locked; what the recovery kept aside is told either way.
HistoryOutcome SaveLocked(os::FileSystem& files, os::File& history,
                          const lookup::Utf8Path& historyPath, std::string_view resultsText,
                          lookup::Utf8PathView historyFolder, os::TextSystem system,
                          CopyBuffer buffer) {
  HistoryOutcome recovered = RecoverAll(files, history, historyPath, historyFolder, buffer);
  if (!recovered.ok()) return recovered;
  HistoryOutcome outcome =
      SaveRecovered(files, history, historyPath, resultsText, historyFolder, system, buffer);
  outcome.keptAside.insert(outcome.keptAside.begin(), recovered.keptAside.begin(),
                           recovered.keptAside.end());
  return outcome;
}

}  // namespace

lookup::Utf8Path HistoryPath(lookup::Utf8PathView historyFolder) {
  return lookup::JoinPath(historyFolder, os::PathSeparator(),
                          lookup::Utf8PathView(kHistoryFileName));
}

lookup::Utf8Path JournalPath(lookup::Utf8PathView historyFolder) {
  return lookup::JoinPath(historyFolder, os::PathSeparator(),
                          lookup::Utf8PathView(os::HiddenFileName(kJournalFileName)));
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
  const std::size_t valid = encoding::ValidUtf8Prefix(head.substr(0, end), &cutShort);
  const bool cutByHead = cutShort && end == head.size() && !headIsWholeFile;
  return valid == end || cutByHead ? HistoryEncoding::kUtf8 : HistoryEncoding::kGbk;
}

std::string EncodeBlock(std::string_view resultsText, HistoryEncoding encoding) {
  if (encoding == HistoryEncoding::kGbk) return lookup::JoinText({resultsText, kHistoryBlockEnd});
  // Converted apart from the end, which a lead byte at the end of the results must not take.
  if (encoding != HistoryEncoding::kUtf16Le && encoding != HistoryEncoding::kUtf16Be) {
    return lookup::JoinText({quwei::encoding::Utf8FromGbk(resultsText), kHistoryBlockEnd});
  }
  std::u16string units = quwei::encoding::Utf16FromGbk(resultsText);
  units.append(kHistoryBlockEnd.begin(), kHistoryBlockEnd.end());
  const bool little = encoding == HistoryEncoding::kUtf16Le;
  std::string bytes(2 * units.size(), '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i + (little ? 0 : 1)] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + (little ? 1 : 0)] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

std::string StateJournalName(lookup::Utf8PathView historyFullPath) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t sum = SumOf(historyFullPath.view().data(), historyFullPath.view().size());
  std::string name = "allbak-0000000000000000.journal";
  for (int i = 0; i < 16; ++i, sum >>= 4) name[22 - i] = kDigits[sum & 0xF];
  return name;
}

namespace {

lookup::FailureReason OpenError(os::FileError why) {
  switch (why) {
    case os::FileError::kMissing:
      return lookup::FailureReason::kFolderMissing;
    case os::FileError::kNotRegular:
    case os::FileError::kLink:
      return lookup::FailureReason::kNotAFile;
    case os::FileError::kDenied:
      return lookup::FailureReason::kReadOnly;
    case os::FileError::kNoSpace:
      return lookup::FailureReason::kDiskFull;
    case os::FileError::kBusy:
      return lookup::FailureReason::kLocked;
    default:
      return lookup::FailureReason::kFailed;
  }
}

lookup::FailureReason LockError(os::File& history) {
  return history.Error() == os::FileError::kBusy ? lookup::FailureReason::kLocked
                                                 : lookup::FailureReason::kFailed;
}

}  // namespace

HistoryOutcome SaveHistory(os::FileSystem& files, std::string_view resultsText,
                           lookup::Utf8PathView historyFolder, os::TextSystem system) {
  const lookup::Utf8Path historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Opened to be created if it is missing: a missing name is a missing folder, which is never
  // made again here (it may have been moved, with the history in it).
  const std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kUpdate, &why);
  if (!history) return FailedOutcome(OpenError(why), historyPath);
  HistoryOutcome outcome;
  if (history->Lock()) {
    std::array<char, kCopyBufferSize> buffer;
    outcome = SaveLocked(files, *history, historyPath, resultsText, historyFolder, system, buffer);
  } else {
    outcome = FailedOutcome(LockError(*history), historyPath);
  }
  history->Close();
  return outcome;
}

HistoryOutcome RecoverHistory(os::FileSystem& files, lookup::Utf8PathView historyFolder) {
  const lookup::Utf8Path historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Without a history no journal is redone: whatever was saved into it, the user took it away.
  const std::unique_ptr<os::File> history = files.Open(historyPath, os::Opening::kExisting, &why);
  if (!history) {
    if (why == os::FileError::kMissing) return {};
    return FailedOutcome(OpenError(why), historyPath);
  }
  std::array<char, kCopyBufferSize> buffer;
  HistoryOutcome outcome;
  if (history->Lock()) {
    outcome = RecoverAll(files, *history, historyPath, historyFolder, buffer);
  } else {
    outcome = FailedOutcome(LockError(*history), historyPath);
  }
  history->Close();
  return outcome;
}

HistoryOutcome SaveHistory(std::string_view resultsText, lookup::Utf8PathView historyFolder,
                           os::TextSystem system) {
  os::SystemFileSystem files;
  return SaveHistory(files, resultsText, historyFolder, system);
}

lookup::FailureReason FailureOfOpening(os::Opened opened) {
  switch (opened) {
    case os::Opened::kYes:
      return lookup::FailureReason::kNone;
    case os::Opened::kNoOpener:
      return lookup::FailureReason::kNoOpener;
    case os::Opened::kFailed:
      break;
  }
  return lookup::FailureReason::kFailed;
}

HistoryOutcome ViewHistory(os::FileSystem& files, lookup::Utf8PathView historyFolder) {
  const lookup::Utf8Path historyPath = HistoryPath(historyFolder);
  os::FileError why = os::FileError::kNone;
  // Looked at, never made: an empty file is no history to show. One that cannot be written
  // cannot be recovered either, and is shown as it is. Without a journal left there is nothing
  // to recover, and the view, which only reads, waits for no other program's lock.
  HistoryOutcome outcome;
  if (files.Open(historyPath, os::Opening::kExisting, &why)) {
    if (JournalMayBeLeft(files, historyFolder)) {
      outcome = RecoverHistory(files, historyFolder);
      if (!outcome.ok()) return outcome;
    }
  } else if (why == os::FileError::kMissing) {
    // Moved away with its folder while the program ran, or never saved.
    return FailedOutcome(files.FolderExists(historyFolder) ? lookup::FailureReason::kNoHistory
                                                           : lookup::FailureReason::kFolderMissing,
                         historyPath);
  } else if (why != os::FileError::kDenied) {
    return FailedOutcome(OpenError(why), historyPath);
  }
  outcome.error = FailureOfOpening(os::OpenDocument(historyPath, &outcome.opening));
  if (outcome.ok()) return outcome;
  outcome.path = historyPath;
  return outcome;
}

HistoryOutcome ViewHistory(lookup::Utf8PathView historyFolder) {
  os::SystemFileSystem files;
  return ViewHistory(files, historyFolder);
}

}  // namespace quwei::history
