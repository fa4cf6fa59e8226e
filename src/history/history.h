// The history file allbak.txt beside the program: saving the results as a new block at its start,
// and handing it to the desktop to view. Over os/; knows nothing of windows or controls. How a
// save never half-happens is told in journal.h.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/failure.h"
#include "lookup/path.h"
#include "lookup/text.h"
#include "os/codepage.h"
#include "os/file.h"
#include "os/open_document.h"

namespace quwei {

// The bytes that end every history block: an empty line between blocks.
inline constexpr std::string_view kHistoryBlockEnd = "\r\n\r\n";

// The UTF-8 byte-order mark, which opens a history in UTF-8 on Windows.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// `historyFolder`, one path separator ('\\' on Windows, '/' elsewhere) and "allbak.txt".
Utf8Path HistoryPath(Utf8PathView historyFolder);

// The journal beside the history: "allbak.txt.journal", hidden on POSIX (".allbak.txt.journal").
Utf8Path JournalPath(Utf8PathView historyFolder);

// The name of the journal in the user's state folder, used when the history's folder cannot be
// written: "allbak-", 16 hexadecimal digits of a checksum of the history's full path, ".journal".
std::string StateJournalName(Utf8PathView historyFullPath);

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

// A file that a save or a view found at the journal's place and kept aside under a new name,
// for the user to be told of: a journal of a history edited since (it holds the whole history as
// the save cut short would have made it), or a file that is no journal of the program's.
struct KeptAside {
  bool journal = true;  // else another program's file (or the user's)
  Utf8Path path;        // where it is now
};

struct HistoryOutcome {
  FailureReason error = FailureReason::kNone;
  Utf8Path path;  // the file the failure is about (the history, or the journal)
  // kDiskFull, where it is known before anything is written: the bytes the save needs on the
  // disk that is too full (a copy of the whole history and the block, for the journal), and the
  // bytes free there. -1: not known.
  std::int64_t needed = -1;
  std::int64_t available = -1;
  std::vector<KeptAside> keptAside;  // also when the save or the view did its work
  // ViewHistory: the opener still ran when the view returned; its answer comes later, through
  // this (none: the view is done).
  std::shared_ptr<os::OpenerAnswer> opening;
  bool ok() const { return error == FailureReason::kNone; }
};

// What became of a request to open the history, as a failure's reason (kNone: handed over).
FailureReason FailureOfOpening(os::Opened opened);

// Saves `resultsText` as the newest block of the history: the block, in the history's encoding,
// at the start of HistoryPath(historyFolder) (after the mark, if it has one), which is created if
// missing; the folder never is. No file is left open.
HistoryOutcome SaveHistory(std::string_view resultsText, Utf8PathView historyFolder,
                           os::TextSystem system = os::CurrentTextSystem());

// Recovers the history (journal.h), then asks the desktop to open HistoryPath(historyFolder).
// Without a history there is nothing to show (kNoHistory; kFolderMissing where the folder is gone
// too), and none is made. Where no journal is left, the history is only read: the view waits for
// no lock.
HistoryOutcome ViewHistory(Utf8PathView historyFolder);
HistoryOutcome ViewHistory(os::FileSystem& files, Utf8PathView historyFolder);

// The same two over the given files; tests stand in files that fail, stop or lose writes.
HistoryOutcome SaveHistory(os::FileSystem& files, std::string_view resultsText,
                           Utf8PathView historyFolder, os::TextSystem system);
// Finishes or discards a save that was cut short, under the lock. Done when no journal is left
// and the history is whole. Creates the history only where a journal is left without it.
HistoryOutcome RecoverHistory(os::FileSystem& files, Utf8PathView historyFolder);

}  // namespace quwei
