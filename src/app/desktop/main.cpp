// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QIcon>

#include "app/actions.h"
#include "app/os_host.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  // The program takes no arguments, and Qt would read its own from them (-reverse mirrors the
  // window, -qwindowtitle renames it): Qt gets the program's name alone. The platform comes from
  // QT_QPA_PLATFORM, as for every Qt program.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication qtApplication(qtArgc, qtArgv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quwei.ico")));
  int exitCode = 0;
  {
    quwei::ui::qt::QtToolkit toolkit;
    quwei::ui::Application application(toolkit, quwei::app::OsHost(), quwei::app::ProgramActions());
    exitCode = application.Run();
  }
  return exitCode;
}
