// The history file allbak.txt beside the program: saving the results as a new block at its start,
// and handing it to the desktop to view. Over os/; knows nothing of windows or controls.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "lookup/text.h"
#include "os/file.h"

namespace quwei {

// The bytes that end every history block: an empty line between blocks.
inline constexpr std::string_view kHistoryBlockEnd = "\r\n\r\n";

// The size of the one buffer through which InsertBytes moves the old bytes.
inline constexpr std::size_t kMoveBufferSize = 64 * 1024;

// `programDirectory`, one path separator ('\\' on Windows, '/' elsewhere) and "allbak.txt".
GbkText HistoryPath(std::string_view programDirectory);

// Inserts `bytes` at the file's current position p: the bytes from p on move back by the
// length of `bytes`, piece by piece from the end, through one buffer of kMoveBufferSize bytes,
// and `bytes` then fill the gap. On success the data is flushed to the disk and the position is
// p + size. On failure the file holds its old bytes and its old length again (as far as the file
// still lets itself be written) and the position is back at p.
bool InsertBytes(os::File& file, std::string_view bytes);

// The same through `buffer`, which must not be empty; for measuring other buffer sizes.
bool InsertBytes(os::File& file, std::string_view bytes, std::span<char> buffer);

// Saves `resultsText` as the newest block of the history: `resultsText` and kHistoryBlockEnd,
// inserted at byte 0 of HistoryPath(programDirectory), which is created if missing. Reports
// nothing, on success or failure; no file is left open.
void SaveHistory(std::string_view resultsText, std::string_view programDirectory);

// The part of SaveHistory after the open: to the start, insert the block, close the file (also
// when a step fails).
void SaveHistoryBlock(os::File& file, std::string_view resultsText);

// Asks the desktop to open HistoryPath(programDirectory); reports nothing of its own.
void ViewHistory(std::string_view programDirectory);

}  // namespace quwei
