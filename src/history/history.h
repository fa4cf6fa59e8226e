// The history file allbak.txt beside the program: saving the results as a new block at its start,
// and handing it to the desktop to view. Over os/; knows nothing of windows or controls.
//
// A save never half-happens. The complete new content of the history first goes to a journal
// beside it, which ends in a trailer (a magic value, the length and a checksum); once the journal
// is on the disk, the content is written over the history in place, and the journal is deleted.
// A journal left by a save that was cut short is written over the history again (a sound one) or
// deleted (one without a sound trailer: the history was not touched yet) before every save and
// every view. Saves and this recovery hold an exclusive lock on the history.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "lookup/text.h"
#include "os/codepage.h"
#include "os/file.h"

namespace quwei {

// The bytes that end every history block: an empty line between blocks.
inline constexpr std::string_view kHistoryBlockEnd = "\r\n\r\n";

// The UTF-8 byte-order mark, which opens a history in UTF-8 on Windows.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The size of the one buffer through which the history's bytes are moved and copied.
inline constexpr std::size_t kMoveBufferSize = 64 * 1024;

// `programDirectory`, one path separator ('\\' on Windows, '/' elsewhere) and "allbak.txt".
GbkText HistoryPath(std::string_view programDirectory);

// The journal beside the history: "allbak.txt.journal", hidden on POSIX (".allbak.txt.journal").
std::string JournalPath(std::string_view programDirectory);

// What the blocks of a history are written in. A file never mixes two.
enum class HistoryEncoding {
  kGbk,           // code page 936, the results box's bytes as they are
  kUtf8,          // UTF-8, no byte-order mark
  kUtf8WithMark,  // UTF-8 after a byte-order mark at the very start of the file
};

// The encoding that a save into a history beginning with `head` uses. An empty history takes the
// system's: GBK where the ANSI code page is 936, UTF-8 on POSIX, UTF-8 with the mark on any other
// Windows. A non-empty one keeps its own: the mark, or on POSIX valid UTF-8, means UTF-8, anything
// else GBK. Validity is judged on the blocks up to the first one that is not plain ASCII (which
// reads the same either way), within `head`; `headIsWholeFile` says whether a sequence cut off at
// the end of `head` is cut off by the end of the file.
HistoryEncoding ChooseEncoding(std::string_view head, bool headIsWholeFile, os::TextSystem system);

// One block: `resultsText` (code page 936) and kHistoryBlockEnd, in `encoding` (without the mark).
// UTF-8 holds the characters the results box shows, by the same conversion.
std::string EncodeBlock(std::string_view resultsText, HistoryEncoding encoding);

// Inserts `bytes` at the file's current position p: the bytes from p on move back by the
// length of `bytes`, piece by piece from the end, through one buffer of kMoveBufferSize bytes,
// and `bytes` then fill the gap. On success the data is flushed to the disk and the position is
// p + size. On failure the file holds its old bytes and its old length again (as far as the file
// still lets itself be written) and the position is back at p.
bool InsertBytes(os::File& file, std::string_view bytes);

// The same through `buffer`, which must not be empty; for measuring other buffer sizes.
bool InsertBytes(os::File& file, std::string_view bytes, std::span<char> buffer);

// Saves `resultsText` as the newest block of the history: the block, in the history's encoding,
// at the start of HistoryPath(programDirectory) (after the mark, if it has one), which is created
// if missing. Reports nothing, on success or failure; no file is left open.
void SaveHistory(std::string_view resultsText, std::string_view programDirectory,
                 os::TextSystem system = os::CurrentTextSystem());

// Recovers the history (see above), then asks the desktop to open HistoryPath(programDirectory);
// reports nothing of its own.
void ViewHistory(std::string_view programDirectory);

// The same two over the given files; tests stand in files that fail, stop or lose writes.
void SaveHistory(os::FileSystem& files, std::string_view resultsText,
                 std::string_view programDirectory, os::TextSystem system);
// Finishes or discards a save that was cut short, under the lock. True when no journal is left
// and the history is whole. Creates the history only where a journal is left without it.
bool RecoverHistory(os::FileSystem& files, std::string_view programDirectory);

}  // namespace quwei
