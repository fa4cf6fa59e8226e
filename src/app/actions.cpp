#include "app/actions.h"

#include "app/locations.h"
#include "history/history.h"
#include "shell/shortcut.h"

namespace quwei::app {

ui::Actions ProgramActions() {
  ui::Actions actions;
  actions.saveHistory = [](std::string_view resultsText, std::string_view programDirectory) {
    const ProgramFiles files = ProgramFilesFor(programDirectory);
    if (!files.historyFolder || !MakeFolder(*files.historyFolder)) return;
    SaveHistory(resultsText, *files.historyFolder);
  };
  actions.viewHistory = [](std::string_view programDirectory) {
    const ProgramFiles files = ProgramFilesFor(programDirectory);
    if (files.historyFolder) ViewHistory(*files.historyFolder);
  };
  actions.createShortcut = [](std::string_view programDirectory,
                              std::string_view executableFileName) {
    const ProgramFiles files = ProgramFilesFor(programDirectory);
    if (!files.shortcutFolder || !MakeFolder(*files.shortcutFolder)) return;
    std::optional<std::string_view> icon;
    if (files.icon) icon = *files.icon;
    CreateShortcut(programDirectory, executableFileName, *files.shortcutFolder, icon);
  };
  return actions;
}

}  // namespace quwei::app
