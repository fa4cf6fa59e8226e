// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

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

// What Qt says while QApplication starts, held back: started, it is passed on as it was said;
// not started (no platform plugin could open a display), the program ends with one line of its
// own and exit code 1, where Qt would print a page of advice and abort.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::vector<HeldMessage> g_held;

const char* ValueOr(const char* name, const char* none) {
  const char* value = std::getenv(name);
  return value && *value ? value : none;
}

void HoldStartUpMessage(QtMsgType type, const QMessageLogContext& context,
                        const QString& text) noexcept {
  if (type != QtFatalMsg) {
    g_held.push_back({type, QByteArray(context.category ? context.category : ""), text});
    return;
  }
  std::fprintf(stderr,
               "quwei: cannot open a window: no display could be reached (DISPLAY=%s, "
               "WAYLAND_DISPLAY=%s)\n",
               ValueOr("DISPLAY", "not set"), ValueOr("WAYLAND_DISPLAY", "not set"));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInformationOption(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // The program takes no other arguments, and Qt would read its own from them (-reverse mirrors the
  // window, -qwindowtitle renames it): Qt gets the program's name alone. The platform comes from
  // QT_QPA_PLATFORM, as for every Qt program.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(HoldStartUpMessage);
  QApplication qtApplication(qtArgc, qtArgv);
  qInstallMessageHandler(previous);
  for (const HeldMessage& m : std::exchange(g_held, {})) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    qt_message_output(m.type, context, m.text);
  }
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
