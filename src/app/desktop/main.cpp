// quwei: the Linux desktop program. Builds the application over the Qt toolkit and the process's
// own host, hands it the history and shortcut actions, and returns Run()'s code.
#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/os_host.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

namespace {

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
  // The program takes no arguments, and Qt would read its own from them (-reverse mirrors the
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
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quwei.ico")));
  int exitCode = 0;
  {
    quwei::ui::qt::QtToolkit toolkit;
    quwei::ui::Application application(toolkit, quwei::app::OsHost(), quwei::app::ProgramActions());
    exitCode = application.Run();
  }
  return exitCode;
}
