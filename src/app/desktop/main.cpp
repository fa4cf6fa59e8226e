// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QIcon>

#include "history/history.h"
#include "shell/shortcut.h"
#include "ui/application.h"
#include "ui/host.h"
#include "ui/qt/qt_toolkit.h"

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

int main(int argc, char** argv) {
  // Qt reads its own options (-platform, -display) from the command line; the program takes none.
  QApplication qtApplication(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quwei.ico")));
  int exitCode = 0;
  {
    quwei::ui::qt::QtToolkit toolkit;
    quwei::ui::Application application(toolkit, quwei::ui::OsHost(), ProgramActions());
    exitCode = application.Run();
  }
  return exitCode;
}
