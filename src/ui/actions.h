// The seam between the windows and the work of their buttons: the actions behind 保存, 查看历史
// and 创建快捷方式, which live outside ui/ (history/, shell/), and what they report. Depends on
// lookup/ only.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/failure.h"
#include "lookup/path.h"

namespace quwei::ui {

// Something an action did that the user is to be told of, though it is no failure.
enum class NoticeKind {
  kJournalKeptAside,  // a journal of a history edited since: kept, holding the whole history
  kFileKeptAside,     // a file at the journal's name that is not the program's: moved aside
};
struct Notice {
  NoticeKind kind = NoticeKind::kJournalKeptAside;
  Utf8Path path;  // where the file is now
};

// The answer of an action that was still under way when it returned (the desktop still opening
// the history): nothing yet, or done, with the failure if it failed.
struct LaterAnswer {
  bool done = false;
  std::optional<Failure> failure;
};

// What an action tells when it returns: nothing (it did its work), why it did not, what the user
// should know besides, and, for an answer still to come, how to ask for it (never waiting).
struct ActionReport {
  ActionReport() = default;
  ActionReport(std::nullopt_t) {}
  ActionReport(std::optional<Failure> f) : failure(std::move(f)) {}
  ActionReport(Failure f) : failure(std::move(f)) {}

  std::optional<Failure> failure;
  std::vector<Notice> notices;
  std::function<LaterAnswer()> askLater;
};

// The actions behind 保存, 查看历史 and 创建快捷方式. They live outside ui/ (history/, shell/);
// the entry point hands them in. An action left empty does nothing.
struct Actions {
  std::function<ActionReport(std::string_view resultsText, Utf8PathView programDirectory)>
      saveHistory;
  std::function<ActionReport(Utf8PathView programDirectory)> viewHistory;
  std::function<ActionReport(Utf8PathView programDirectory, Utf8PathView executableFileName)>
      createShortcut;
};

// How often, and how many times at most, an answer still to come is asked for: an opener that
// runs the application itself may never end, and is then taken to have done its work.
inline constexpr int kAskLaterMilliseconds = 250;
inline constexpr int kAskLaterTimes = 240;

}  // namespace quwei::ui
