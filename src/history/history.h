// The history file allbak.txt beside the program: saving the results as a new block at its start,
// and handing it to the desktop to view. Over os/; knows nothing of windows or controls.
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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/path.h"
#include "lookup/text.h"
#include "os/codepage.h"
#include "os/file.h"
#include "os/open_document.h"

namespace quwei::history {

// The bytes that end every history block: an empty line between blocks.
inline constexpr std::string_view kHistoryBlockEnd = "\r\n\r\n";

// The UTF-8 byte-order mark, which opens a history in UTF-8 on Windows.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// `programDirectory`, one path separator ('\\' on Windows, '/' elsewhere) and "allbak.txt".
lookup::Utf8Path HistoryPath(lookup::Utf8PathView programDirectory);

// The journal beside the history: "allbak.txt.journal", hidden on POSIX (".allbak.txt.journal").
std::string JournalPath(std::string_view programDirectory);

// The name of the journal in the user's state folder, used when the history's folder cannot be
// written: "allbak-", 16 hexadecimal digits of a checksum of the history's full path, ".journal".
std::string StateJournalName(std::string_view historyFullPath);

// What the blocks of a history are written in. A file never mixes two.
enum class HistoryEncoding {
  kGbk,           // code page 936, the results box's bytes as they are
  kUtf8,          // UTF-8, no byte-order mark
  kUtf8WithMark,  // UTF-8 after a byte-order mark at the very start of the file
  kUtf16Le,       // UTF-16 after the mark FF FE (a file saved as "Unicode" by Notepad)
  kUtf16Be,       // UTF-16 after the mark FE FF
};

// The UTF-16 byte-order marks; a history that opens with one keeps UTF-16.
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The encoding that a save into a history beginning with `head` uses. An empty history takes the
// system's: GBK where the ANSI code page is 936, UTF-8 on POSIX, UTF-8 with the mark on any other
// Windows. A non-empty one keeps its own: a UTF-16 mark means UTF-16, the UTF-8 mark, or on POSIX
// valid UTF-8, means UTF-8, anything else GBK. Validity is judged on the blocks up to the first one
// that is not plain ASCII (which reads the same either way), within `head`; `headIsWholeFile` says
// whether a sequence cut off at the end of `head` is cut off by the end of the file.
HistoryEncoding ChooseEncoding(std::string_view head, bool headIsWholeFile, os::TextSystem system);

// One block: `resultsText` (code page 936) and kHistoryBlockEnd, in `encoding` (without the mark).
// UTF-8 holds the characters the results box shows, by the same conversion.
std::string EncodeBlock(std::string_view resultsText, HistoryEncoding encoding);

// Why a save or a view of the history did not do its work.
enum class HistoryError {
  kNone,            // done
  kFolderMissing,   // the history's folder is gone (moved, renamed or deleted)
  kNotAFile,        // allbak.txt is a directory or something else that is no regular file
  kReadOnly,        // the file or its folder cannot be written
  kDiskFull,        // no room on the disk for the journal or the new content
  kLocked,          // another program held the lock for longer than the wait
  kJournalBlocked,  // the journal's name is taken by something that cannot be moved aside
  kNoHistory,       // view: there is no history yet
  kNoOpener,        // view: the desktop has no program to open it with
  kFailed,          // any other failure of the file system
};

// A file that a save or a view found at the journal's place and kept aside under a new name,
// for the user to be told of: a journal of a history edited since (it holds the whole history as
// the save cut short would have made it), or a file that is no journal of the program's.
struct KeptAside {
  bool journal = true;  // else another program's file (or the user's)
  std::string path;     // UTF-8: where it is now
};

struct HistoryOutcome {
  HistoryError error = HistoryError::kNone;
  std::string path;  // UTF-8: the file the failure is about (the history, or the journal)
  // kDiskFull, where it is known before anything is written: the bytes the save needs on the
  // disk that is too full (a copy of the whole history and the block, for the journal), and the
  // bytes free there. -1: not known.
  std::int64_t needed = -1;
  std::int64_t available = -1;
  std::vector<KeptAside> keptAside;  // also when the save or the view did its work
  // ViewHistory: the opener still ran when the view returned; its answer comes later, through
  // this (none: the view is done).
  std::shared_ptr<os::OpenerAnswer> opening;
  bool ok() const { return error == HistoryError::kNone; }
};

// Saves `resultsText` as the newest block of the history: the block, in the history's encoding,
// at the start of HistoryPath(historyFolder) (after the mark, if it has one), which is created if
// missing; the folder never is. No file is left open.
HistoryOutcome SaveHistory(std::string_view resultsText, std::string_view historyFolder,
                           os::TextSystem system = os::CurrentTextSystem());

// Recovers the history (see above), then asks the desktop to open HistoryPath(historyFolder).
// Without a history there is nothing to show (kNoHistory; kFolderMissing where the folder is gone
// too), and none is made. Where no journal is left, the history is only read: the view waits for
// no lock.
HistoryOutcome ViewHistory(std::string_view historyFolder);
HistoryOutcome ViewHistory(os::FileSystem& files, std::string_view historyFolder);

// The same two over the given files; tests stand in files that fail, stop or lose writes.
HistoryOutcome SaveHistory(os::FileSystem& files, std::string_view resultsText,
                           std::string_view historyFolder, os::TextSystem system);
// Finishes or discards a save that was cut short, under the lock. Done when no journal is left
// and the history is whole. Creates the history only where a journal is left without it.
HistoryOutcome RecoverHistory(os::FileSystem& files, std::string_view historyFolder);

}  // namespace quwei::history
