// quwei over the Qt toolkit and the process's own host, as the desktop program builds it, with a
// user inside: 4 M characters pasted into the input box, then the address space limited to a
// little more than the process holds (as `ulimit -v` limits it), then 查询. The fatal-error box
// that follows is written to standard output (caption, a line break, the text) and dismissed;
// the test that starts this program checks the text and the exit code.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/os_host.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

namespace {

// The address space the process holds now, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHARACTERS HEADROOM_BYTES\n", argv[0]);
    return 2;
  }
  const qsizetype characters = std::atoll(argv[1]);
  const rlim_t headroom = std::strtoull(argv[2], nullptr, 10);
  QApplication qtApplication(argc, argv);
  quwei::ui::qt::QtToolkit toolkit;
  quwei::ui::Application application(toolkit, quwei::app::OsHost(), {});

  // The box, once it is up: its caption and text go out before it is dismissed.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    const QByteArray out = (box->windowTitle() + u'\n' + box->text()).toUtf8();
    std::fwrite(out.data(), 1, static_cast<std::size_t>(out.size()), stdout);
    std::fflush(stdout);
    box->accept();
  });

  QMetaObject::invokeMethod(
      qApp,
      [&] {
        const quwei::ui::LayoutWindow* main = application.MainWindow();
        QWidget* window = toolkit.WidgetOf(main->window);
        auto* input = window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
        auto* query = window->findChild<QPushButton*>(QStringLiteral("按钮1"));
        QGuiApplication::clipboard()->setText(QString(characters, QChar(u'啊')));
        input->setFocus();
        input->paste();
        QGuiApplication::clipboard()->clear();
        watch.start(20);
        const rlimit limit{AddressSpace() + headroom, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        QTest::mouseClick(query, Qt::LeftButton);
        // Reached only if the query found the memory it needed.
        std::puts("the query ended normally");
        std::exit(0);
      },
      Qt::QueuedConnection);
  return application.Run();
}
