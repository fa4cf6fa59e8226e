#include "app/actions.h"

#include <cerrno>

#include "app/locations.h"
#include "history/history.h"
#include "os/open_document.h"
#include "shell/shortcut.h"

namespace quwei::app {
namespace {

using ui::Failure;
using ui::FailureReason;

std::optional<Failure> FailureOf(const history::HistoryOutcome& outcome) {
  switch (outcome.error) {
    case history::HistoryError::kNone:
      return std::nullopt;
    case history::HistoryError::kFolderMissing:
      return Failure{FailureReason::kFolderMissing, outcome.path};
    case history::HistoryError::kNotAFile:
      return Failure{FailureReason::kNotAFile, outcome.path};
    case history::HistoryError::kReadOnly:
      return Failure{FailureReason::kReadOnly, outcome.path};
    case history::HistoryError::kDiskFull:
      return Failure{FailureReason::kDiskFull, outcome.path, outcome.needed, outcome.available};
    case history::HistoryError::kLocked:
      return Failure{FailureReason::kLocked, outcome.path};
    case history::HistoryError::kJournalBlocked:
      return Failure{FailureReason::kJournalBlocked, outcome.path};
    case history::HistoryError::kNoHistory:
      return Failure{FailureReason::kNoHistory, outcome.path};
    case history::HistoryError::kNoOpener:
      return Failure{FailureReason::kNoOpener, outcome.path};
    case history::HistoryError::kFailed:
      break;
  }
  return Failure{FailureReason::kFailed, outcome.path};
}

// The failure, the files kept aside, and the opener's answer to come, as the user is told them.
ui::ActionReport Told(const history::HistoryOutcome& outcome, const std::string& historyPath) {
  ui::ActionReport report(FailureOf(outcome));
  for (const history::KeptAside& kept : outcome.keptAside) {
    report.notices.push_back(
        {kept.journal ? ui::NoticeKind::kJournalKeptAside : ui::NoticeKind::kFileKeptAside,
         kept.path});
  }
  if (outcome.opening) {
    report.askLater = [answer = outcome.opening, historyPath]() -> ui::LaterAnswer {
      const std::optional<os::Opened> opened = answer->Ask();
      if (!opened) return {};
      switch (*opened) {
        case os::Opened::kYes:
          return {true, std::nullopt};
        case os::Opened::kNoOpener:
          return {true, Failure{FailureReason::kNoOpener, historyPath}};
        case os::Opened::kFailed:
          break;
      }
      return {true, Failure{FailureReason::kFailed, historyPath}};
    };
  }
  return report;
}

std::optional<Failure> Told(const shell::ShortcutOutcome& outcome) {
  switch (outcome.error) {
    case shell::ShortcutError::kNone:
      return std::nullopt;
    case shell::ShortcutError::kFolderMissing:
      return Failure{FailureReason::kFolderMissing, outcome.path};
    case shell::ShortcutError::kFolderNotWritable:
      return Failure{FailureReason::kFolderNotWritable, outcome.path};
    case shell::ShortcutError::kDiskFull:
      return Failure{FailureReason::kDiskFull, outcome.path};
    case shell::ShortcutError::kNotInShortcut:
      return Failure{FailureReason::kNotInShortcut, outcome.path};
    case shell::ShortcutError::kFailed:
      break;
  }
  return Failure{FailureReason::kFailed, outcome.path};
}

// A folder of the user's that MakeFolder could not make, by what the failing call left in errno.
Failure FolderNotMade(const std::string& folder, FailureReason notWritable) {
  switch (errno) {
    case EACCES:
    case EPERM:
    case EROFS:
      return {notWritable, folder};
    case ENOSPC:
      return {FailureReason::kDiskFull, folder};
    default:
      return {FailureReason::kFailed, folder};
  }
}

// Where the history goes when no folder can be known for it (no HOME): named as the user would
// look for it.
constexpr char kUnknownHistoryFolder[] = "$HOME/.local/share/quwei";
constexpr char kUnknownDesktopFolder[] = "$HOME/Desktop";

}  // namespace

ui::ActionReport SaveInto(const ProgramFiles& files, std::string_view resultsText) {
  if (!files.historyFolder) return Failure{FailureReason::kFolderMissing, kUnknownHistoryFolder};
  // The user's data folder is the program's to make. A portable program's folder never is: one
  // moved or renamed while the program runs must not come back with a history of one block.
  if (files.installed && !MakeFolder(*files.historyFolder)) {
    return FolderNotMade(*files.historyFolder, FailureReason::kReadOnly);
  }
  return Told(history::SaveHistory(resultsText, *files.historyFolder),
              history::HistoryPath(lookup::Utf8PathView(*files.historyFolder)).str());
}

ui::Actions ProgramActions() {
  ui::Actions actions;
  actions.saveHistory = [](std::string_view resultsText, lookup::Utf8PathView programDirectory) {
    return SaveInto(ProgramFilesFor(programDirectory.view()), resultsText);
  };
  actions.viewHistory = [](lookup::Utf8PathView programDirectory) -> ui::ActionReport {
    const ProgramFiles files = ProgramFilesFor(programDirectory.view());
    if (!files.historyFolder) return Failure{FailureReason::kNoHistory, kUnknownHistoryFolder};
    history::HistoryOutcome outcome = history::ViewHistory(*files.historyFolder);
    // The user's data folder is made by the first save: without it there is no history yet. A
    // portable program's folder that is gone has moved away, with its history.
    if (files.installed && outcome.error == history::HistoryError::kFolderMissing) {
      outcome.error = history::HistoryError::kNoHistory;
    }
    return Told(outcome, history::HistoryPath(lookup::Utf8PathView(*files.historyFolder)).str());
  };
  actions.createShortcut = [](lookup::Utf8PathView programDirectory,
                              lookup::Utf8PathView executableFileName) -> std::optional<Failure> {
    const ProgramFiles files = ProgramFilesFor(programDirectory.view());
    if (!files.shortcutFolder) {
      return Failure{FailureReason::kFolderMissing, kUnknownDesktopFolder};
    }
    // The desktop folder may be the program's to make; its own folder never is (see SaveInto).
    if (files.installed && !MakeFolder(*files.shortcutFolder)) {
      return FolderNotMade(*files.shortcutFolder, FailureReason::kFolderNotWritable);
    }
    std::optional<lookup::Utf8PathView> icon;
    if (files.icon) icon = lookup::Utf8PathView(*files.icon);
    return Told(shell::CreateShortcut(programDirectory, executableFileName,
                                      lookup::Utf8PathView(*files.shortcutFolder), icon));
  };
  return actions;
}

}  // namespace quwei::app
