// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string_view>

#include "app/actions.h"
#include "app/os_host.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: quwei [--help | --version]\n"
    "Opens the window MorvaneVer1.0, which looks up the GB 2312 zone-position codes (区位码) of\n"
    "Chinese characters.\n"
    "Any other argument is ignored. The windowing system is chosen by QT_QPA_PLATFORM, as for\n"
    "every Qt program. quwei-cli runs the same query as a filter.\n"
    "\n"
    "  --help     Shows this text.\n"
    "  --version  Shows the version.\n";

// --help and --version answer on standard output, as every program on the PATH does, and open
// no window; the first of them on the command line decides.
bool AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return true;
    }
    if (arg == "--version") {
      std::fputs("quwei " QUWEI_VERSION "\n", stdout);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInformationOption(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // The program takes no other arguments, and Qt would read its own from them (-reverse mirrors the
  // window, -qwindowtitle renames it): Qt gets the program's name alone. The platform comes from
  // QT_QPA_PLATFORM, as for every Qt program.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication qtApplication(qtArgc, qtArgv);
  // The menu entry's id: what a desktop matches a window to its entry by (its name and icon in
  // the dock), as the Wayland app id and as the class of WM_CLASS on X11 (StartupWMClass).
  QGuiApplication::setDesktopFileName(QStringLiteral(QUWEI_APP_ID));
  QCoreApplication::setApplicationName(QStringLiteral(QUWEI_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quwei.ico")));
  int exitCode = 0;
  {
    quwei::ui::qt::QtToolkit toolkit;
    quwei::ui::Application application(toolkit, quwei::app::OsHost(), quwei::app::ProgramActions());
    exitCode = application.Run();
  }
  return exitCode;
}
