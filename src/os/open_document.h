// Handing a document to the desktop, to be opened with the application associated with it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lookup/path.h"

namespace quwei::os {

// What became of the request.
enum class Opened {
  kYes,       // handed over (what the application then does is the desktop's affair)
  kNoOpener,  // the desktop has no application for it, or no opener at all
  kFailed,    // anything else
};

// The answer of an opener that still ran when OpenDocument returned.
class OpenerAnswer {
 public:
  virtual ~OpenerAnswer() = default;
  // What became of the request once the opener has ended; nothing while it still runs. Never
  // waits.
  virtual std::optional<Opened> Ask() = 0;
};

// Asks the desktop to open `path`. Windows: ShellExecuteW, verb "open", no parameters, no
// directory, SW_SHOWNORMAL; a result of 32 or less is kNoOpener. Elsewhere: `xdg-open path`,
// found on PATH and started without a shell (no character of the path is interpreted), in a
// session of its own with its standard streams on /dev/null. Its exit status is waited for, but
// no longer than kOpenerWaitMilliseconds (an opener that runs the application itself may not end
// for a long time): 3 or 4 (no tool for the file, or the open failed), or no opener to start, is
// kNoOpener. One still running then gives kYes, and, if `later` is given, the answer to ask for
// later. It is never left a child of this process, so no zombie remains.
Opened OpenDocument(Utf8PathView path, std::shared_ptr<OpenerAnswer>* later = nullptr);

inline constexpr int kOpenerWaitMilliseconds = 1000;

}  // namespace quwei::os
