// quwei.exe: the Win32 desktop program. Builds the application over the Win32 toolkit and the
// process's own host, hands it the history and shortcut actions, and returns Run()'s code.

// First: it brings <windows.h> and undoes its CreateFont macro before ui/toolkit.h is read.
#include "ui/win32/win32_toolkit.h"

#include "history/history.h"
#include "shell/shortcut.h"
#include "ui/application.h"
#include "ui/host.h"

namespace {

quwei::ui::Actions ProgramActions() {
  quwei::ui::Actions actions;
  actions.saveHistory = [](std::string_view resultsText, std::string_view programDirectory) {
    quwei::SaveHistory(resultsText, programDirectory);
  };
  actions.viewHistory = [](std::string_view programDirectory) {
    quwei::ViewHistory(programDirectory);
  };
  actions.createShortcut = [](std::string_view programDirectory,
                              std::string_view executableFileName) {
    quwei::CreateShortcut(programDirectory, executableFileName);
  };
  return actions;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The command line and the show command are not looked at.
  quwei::ui::win32::Win32Toolkit toolkit(instance);
  quwei::ui::Application application(toolkit, quwei::ui::OsHost(), ProgramActions());
  return application.Run();
}
