#include "app/actions.h"

#include "app/locations.h"
#include "history/history.h"
#include "os/open_document.h"
#include "shell/shortcut.h"

namespace quwei::app {
namespace {

// The report of a save or a view: the failure, the files kept aside, and the opener's answer to
// come.
ui::ActionReport ReportOf(const HistoryOutcome& outcome, const Utf8Path& historyPath) {
  ui::ActionReport report;
  if (!outcome.ok()) {
    report.failure = Failure{outcome.error, outcome.path, outcome.needed, outcome.available};
  }
  for (const KeptAside& kept : outcome.keptAside) {
    report.notices.push_back(
        {kept.journal ? ui::NoticeKind::kJournalKeptAside : ui::NoticeKind::kFileKeptAside,
         kept.path});
  }
  if (outcome.opening) {
    report.askLater = [answer = outcome.opening, historyPath]() -> ui::LaterAnswer {
      const std::optional<os::Opened> opened = answer->Ask();
      if (!opened) return {};
      const FailureReason reason = FailureOfOpening(*opened);
      if (reason == FailureReason::kNone) return {true, std::nullopt};
      return {true, Failure{reason, historyPath}};
    };
  }
  return report;
}

// A folder of the user's that MakeFolder could not make, by why it could not.
Failure FolderNotMade(const Utf8Path& folder, os::FileError why, FailureReason notWritable) {
  switch (why) {
    case os::FileError::kDenied:
      return {notWritable, folder};
    case os::FileError::kNoSpace:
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
  if (!files.historyFolder)
    return Failure{FailureReason::kFolderMissing, Utf8Path(kUnknownHistoryFolder)};
  // The user's data folder is the program's to make. A portable program's folder never is: one
  // moved or renamed while the program runs must not come back with a history of one block.
  if (files.installed) {
    const os::FileError why = MakeFolder(*files.historyFolder);
    if (why != os::FileError::kNone) {
      return FolderNotMade(*files.historyFolder, why, FailureReason::kReadOnly);
    }
  }
  return ReportOf(SaveHistory(resultsText, *files.historyFolder),
                  HistoryPath(*files.historyFolder));
}

ui::Actions ProgramActions() {
  ui::Actions actions;
  actions.saveHistory = [](std::string_view resultsText, Utf8PathView programDirectory) {
    return SaveInto(ProgramFilesFor(programDirectory), resultsText);
  };
  actions.viewHistory = [](Utf8PathView programDirectory) -> ui::ActionReport {
    const ProgramFiles files = ProgramFilesFor(programDirectory);
    if (!files.historyFolder)
      return Failure{FailureReason::kNoHistory, Utf8Path(kUnknownHistoryFolder)};
    HistoryOutcome outcome = ViewHistory(*files.historyFolder);
    // The user's data folder is made by the first save: without it there is no history yet. A
    // portable program's folder that is gone has moved away, with its history.
    if (files.installed && outcome.error == FailureReason::kFolderMissing) {
      outcome.error = FailureReason::kNoHistory;
    }
    return ReportOf(outcome, HistoryPath(*files.historyFolder));
  };
  actions.createShortcut = [](Utf8PathView programDirectory,
                              Utf8PathView executableFileName) -> std::optional<Failure> {
    const ProgramFiles files = ProgramFilesFor(programDirectory);
    if (!files.shortcutFolder) {
      return Failure{FailureReason::kFolderMissing, Utf8Path(kUnknownDesktopFolder)};
    }
    // The desktop folder may be the program's to make; its own folder never is (see SaveInto).
    if (files.installed) {
      const os::FileError why = MakeFolder(*files.shortcutFolder);
      if (why != os::FileError::kNone) {
        return FolderNotMade(*files.shortcutFolder, why, FailureReason::kFolderNotWritable);
      }
    }
    std::optional<Utf8PathView> icon;
    if (files.icon) icon = *files.icon;
    const ShortcutOutcome outcome =
        CreateShortcut(programDirectory, executableFileName, *files.shortcutFolder, icon);
    if (outcome.ok()) return std::nullopt;
    return Failure{outcome.error, outcome.path};
  };
  return actions;
}

}  // namespace quwei::app
