#include "app/actions.h"

#include "history/history.h"
#include "shell/shortcut.h"

namespace quwei::app {

ui::Actions ProgramActions() {
  ui::Actions actions;
  actions.saveHistory = [](std::string_view resultsText, std::string_view programDirectory) {
    SaveHistory(resultsText, programDirectory);
  };
  actions.viewHistory = [](std::string_view programDirectory) { ViewHistory(programDirectory); };
  actions.createShortcut = [](std::string_view programDirectory,
                              std::string_view executableFileName) {
    CreateShortcut(programDirectory, executableFileName);
  };
  return actions;
}

}  // namespace quwei::app
