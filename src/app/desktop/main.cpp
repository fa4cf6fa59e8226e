// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QIcon>

#include "app/actions.h"
#include "app/os_host.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  // Qt reads its own options (-platform, -display) from the command line; the program takes none.
  QApplication qtApplication(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quwei.ico")));
  int exitCode = 0;
  {
    quwei::ui::qt::QtToolkit toolkit;
    quwei::ui::Application application(toolkit, quwei::app::OsHost(), quwei::app::ProgramActions());
    exitCode = application.Run();
  }
  return exitCode;
}
