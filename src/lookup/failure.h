// Why an action did not do its work: the one vocabulary of failures, from the history and the
// shortcut up to the boxes that tell them. The text of each reason is written once, in ui/.
// Depends on the standard library and lookup/path.h only.
#pragma once

#include <cstdint>

#include "lookup/path.h"

namespace quwei {

enum class FailureReason {
  kNone,               // no failure: the work is done
  kFolderMissing,      // the folder is gone (moved, renamed or deleted)
  kDiskFull,           // no room left on the disk
  kReadOnly,           // the file or its folder cannot be written
  kLocked,             // another program holds the file for longer than the wait
  kJournalBlocked,     // the journal's name is taken by something that cannot be moved aside
  kNotAFile,           // the history is a folder or something else that is no regular file
  kNoHistory,          // 查看历史 before the first save
  kNoOpener,           // the desktop has no program to open the history with
  kFolderNotWritable,  // the shortcut's folder (or a file of its name) cannot be written
  kNotInShortcut,      // the program's path cannot be put in a shortcut (not valid UTF-8, say)
  kFailed,             // anything else
};

// A failed action: why, and the file (or folder) it is about.
struct Failure {
  FailureReason reason = FailureReason::kFailed;
  Utf8Path path;
  // kDiskFull, where known: the bytes the action needs on the disk, and the bytes free (-1: not
  // known).
  std::int64_t needed = -1;
  std::int64_t available = -1;
};

}  // namespace quwei
