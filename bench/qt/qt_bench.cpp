// The Qt program's two costs that users feel: a large paste queried (1 MiB of Chinese text,
// 524,288 characters, whose result is 4.5 MiB), from the click on 查询 to the result shown, and
// the start-up, from the process's start to the main window shown. Each against a baseline
// measured in the same run: the result shown by a plain QPlainTextEdit as one paragraph, and
// a bare window of the same size shown by a fresh process.
//
// With --mib N the paste is N MiB of the same text (the 8 MiB case: --mib 8); --peak-mib N
// measures instead the peak memory (resident set) of a fresh process of the benchmark that starts
// the program, pastes N MiB and queries it once, against the input's size as code page 936.
//
//   qt_bench [--runs N] [--startups N] [--mib N]   Qt's offscreen platform unless QT_QPA_PLATFORM
//                                                  says otherwise (xcb with a DISPLAY measures a
//                                                  real server)
//   qt_bench --peak-mib N
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "lookup/query.h"
#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// 524,288 characters of the first level of GB 2312 (3,755, zones 16 to 55), in an order that uses
// them all, as a real Chinese text does.
quwei::lookup::GbkText ChineseText(std::size_t characters) {
  quwei::lookup::GbkText text;
  text.reserve(2 * characters);
  for (std::size_t i = 0; i < characters; ++i) {
    const std::size_t k = (i * 7919) % 3755;  // 55-90 to 55-94 are empty
    text += static_cast<char>(0xA0 + 16 + k / 94);
    text += static_cast<char>(0xA1 + k % 94);
  }
  return text;
}

QString Utf16(const quwei::lookup::GbkText& gbk) {
  const std::u16string u = quwei::encoding::Utf16FromGbk(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

class QuietHost final : public quwei::ui::Host {
 public:
  void InitializeCom() override {}
  void UninitializeCom() override {}
  quwei::lookup::Utf8Path ModuleFileName() override {
    return quwei::lookup::Utf8Path("/nonexistent/quwei");
  }
  char PathSeparator() override { return '/'; }
  void ChangeDirectory(quwei::lookup::Utf8PathView) override {}
  void CloseOpenFiles() override {}
  [[noreturn]] void ExitProcess(int code) override { _exit(code); }
};

// Paints every widget that waits for it, now.
void Show(QWidget* window) {
  window->repaint();
  QCoreApplication::processEvents();
}

struct QueryTimes {
  std::vector<double> paste, query;
  long peakAfterPasteKiB = 0;  // the process's peak resident set once the first paste is shown
};

long PeakSoFarKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The real program: paste into the input box with Ctrl+V, click 查询, until the result shows.
// An empty `expected` is not checked (the memory case keeps no copy of its own).
QueryTimes QueryThroughTheProgram(QString pasted, const quwei::lookup::GbkText& expected,
                                  int runs) {
  QueryTimes times;
  quwei::ui::qt::QtToolkit toolkit;
  QuietHost host;
  quwei::ui::Application application(toolkit, host, {});
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        QWidget* main = toolkit.WidgetOf(application.MainWindow()->window);
        if (!QTest::qWaitForWindowExposed(main)) std::fprintf(stderr, "qt_bench: not shown\n");
        auto* input = main->findChild<QWidget*>(QStringLiteral("编辑框1"));
        auto* query = main->findChild<QWidget*>(QStringLiteral("按钮1"));
        const quwei::ui::Control results = application.MainWindow()->ByName("编辑框3");
        for (int run = 0; run < runs; ++run) {
          QGuiApplication::clipboard()->setText(pasted);
          if (expected.empty()) pasted = QString();
          input->setFocus();
          auto t0 = Clock::now();
          QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
          Show(main);
          auto t1 = Clock::now();
          if (run == 0) times.peakAfterPasteKiB = PeakSoFarKiB();
          QTest::mouseClick(query, Qt::LeftButton);
          Show(main);
          auto t2 = Clock::now();
          // For a profile of the queries alone: perf record -k CLOCK_MONOTONIC, then
          // perf report --time FROM,TO with the times printed here.
          if (qEnvironmentVariableIsSet("QUWEI_BENCH_MARKS")) {
            std::fprintf(stderr, "query %d: %.6f,%.6f\n", run,
                         std::chrono::duration<double>(t1.time_since_epoch()).count(),
                         std::chrono::duration<double>(t2.time_since_epoch()).count());
          }
          times.paste.push_back(Seconds(t0, t1));
          times.query.push_back(Seconds(t1, t2));
          if (!expected.empty() && toolkit.ControlText(results) != expected) {
            std::fprintf(stderr, "qt_bench: the result is not the query's\n");
            std::exit(1);
          }
        }
        toolkit.PostQuit(0);
      },
      Qt::QueuedConnection);
  application.Run();
  return times;
}

// The baseline: the same result text shown as one paragraph by a QPlainTextEdit of the results
// box's size and font.
std::vector<double> ShownAsOneParagraph(const QString& result, int runs) {
  std::vector<double> times;
  QWidget window;
  window.resize(587, 441);
  auto* box = new QPlainTextEdit(&window);
  box->setGeometry(8, 152, 568, 200);
  QFont kai(QString::fromUtf8("楷体_GB2312"));
  kai.setPixelSize(19);
  box->setFont(kai);
  box->setReadOnly(true);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "qt_bench: not shown\n");
  for (int run = 0; run < runs; ++run) {
    box->setPlainText(QString());
    Show(&window);
    const auto t0 = Clock::now();
    box->setPlainText(result);
    Show(&window);
    times.push_back(Seconds(t0, Clock::now()));
  }
  return times;
}

// A fresh process of this program that shows the main window (or a bare window) and says so on
// `fd` as soon as it has painted; the time from the spawn to that word.
double TimeStartup(const char* self, const char* mode) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), const_cast<char*>(fd.c_str()),
                  nullptr};
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
  close(fds[1]);
  char byte;
  const bool told = read(fds[0], &byte, 1) == 1;
  const auto t1 = Clock::now();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return told ? Seconds(t0, t1) : -1;
}

// The child's side: tell the parent once `window` has painted, then end.
class FirstPaint final : public QObject {
 public:
  FirstPaint(int fd, std::function<void()> end) : fd_(fd), end_(std::move(end)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !told_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      told_ = true;
      QTimer::singleShot(0, [this] {
        (void)!write(fd_, "!", 1);
        end_();
      });
    }
    return false;
  }

 private:
  int fd_;
  std::function<void()> end_;
  bool told_ = false;
};

int StartupChild(int argc, char** argv, bool program) {
  const int fd = std::atoi(argv[2]);
  QApplication app(argc, argv);
  if (program) {
    quwei::ui::qt::QtToolkit toolkit;
    QuietHost host;
    quwei::ui::Application application(toolkit, host, {});
    FirstPaint watch(fd, [&] { toolkit.PostQuit(0); });
    app.installEventFilter(&watch);
    return application.Run();
  }
  QWidget window;
  window.resize(587, 441);
  FirstPaint watch(fd, [] { QCoreApplication::quit(); });
  app.installEventFilter(&watch);
  window.show();
  return QApplication::exec();
}

// The child's side of --peak-mib: one paste and one query of `mib` MiB, then the end. The text
// goes onto the clipboard as the only copy this process keeps of it.
int PeakChild(int argc, char** argv, std::size_t mib) {
  QApplication app(argc, argv);
  QString pasted = Utf16(ChineseText(mib << 19));
  const QueryTimes times = QueryThroughTheProgram(std::move(pasted), {}, 1);
  std::printf("%.3f %.3f %ld\n", times.paste.front(), times.query.front(), times.peakAfterPasteKiB);
  return 0;
}

// Runs the --peak-mib child and gives its peak resident set in KiB (wait4), or -1.
long PeakOfChild(const char* self, std::size_t mib, std::string& said) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string size = std::to_string(mib);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--peak-child"),
                  const_cast<char*>(size.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) return -1;
  char buffer[256];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, got);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--startup-program") == 0)
    return StartupChild(argc, argv, true);
  if (argc == 3 && std::strcmp(argv[1], "--startup-bare") == 0)
    return StartupChild(argc, argv, false);
  if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0)
    return PeakChild(argc, argv, static_cast<std::size_t>(std::atol(argv[2])));
  if (argc == 3 && std::strcmp(argv[1], "--peak-mib") == 0) {
    const auto mib = static_cast<std::size_t>(std::max(1L, std::atol(argv[2])));
    std::string said;
    const long kib = PeakOfChild(argv[0], mib, said);
    if (kib < 0) {
      std::fprintf(stderr, "qt_bench: the child failed\n");
      return 1;
    }
    double paste = 0, query = 0;
    long afterPaste = 0;
    std::sscanf(said.c_str(), "%lf %lf %ld", &paste, &query, &afterPaste);
    std::printf(
        "%zu MiB pasted (as code page 936) and queried: peak resident set %.0f MiB, "
        "%.2f x the input (target 6), %.0f MiB once the paste was shown; paste %.2f s, "
        "query %.2f s\n",
        mib, static_cast<double>(kib) / 1024.0,
        static_cast<double>(kib) / 1024.0 / static_cast<double>(mib),
        static_cast<double>(afterPaste) / 1024.0, paste, query);
    return 0;
  }
  int runs = 5, startups = 10;
  std::size_t mib = 0;  // 0: the 1 MiB case with its baseline and the start-up
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--startups") == 0) startups = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--mib") == 0)
      mib = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
  }
  if (mib > 0) {
    QApplication app(argc, argv);
    const quwei::lookup::GbkText input = ChineseText(mib << 19);
    const quwei::lookup::GbkText result = quwei::lookup::ComposeResult(input);
    const QueryTimes times = QueryThroughTheProgram(Utf16(input), result, runs);
    std::printf("platform %s; input %zu bytes (%zu characters), result %zu bytes\n",
                qPrintable(QGuiApplication::platformName()), input.size(), input.size() / 2,
                result.size());
    std::printf(
        "query, click to result shown: median %.3f s, first %.3f s over %d runs "
        "(target 1 s)\n",
        Median(times.query), times.query.front(), runs);
    std::printf("paste of the input with Ctrl+V, to shown: median %.3f s\n", Median(times.paste));
    return 0;
  }

  std::vector<double> program, bare;
  for (int i = 0; i < startups; ++i) {
    program.push_back(TimeStartup(argv[0], "--startup-program"));
    bare.push_back(TimeStartup(argv[0], "--startup-bare"));
  }

  QApplication app(argc, argv);
  const quwei::lookup::GbkText input = ChineseText(524288);
  const quwei::lookup::GbkText result = quwei::lookup::ComposeResult(input);
  const QueryTimes times = QueryThroughTheProgram(Utf16(input), result, runs);
  const std::vector<double> naive = ShownAsOneParagraph(Utf16(result), std::min(runs, 3));

  std::printf("platform %s; input %zu bytes (%d characters), result %zu bytes\n",
              qPrintable(QGuiApplication::platformName()), input.size(), 524288, result.size());
  std::printf(
      "query, click to result shown: median %.3f s, first %.3f s over %d runs "
      "(target 1 s)\n",
      Median(times.query), times.query.front(), runs);
  std::printf(
      "  baseline, the result as one paragraph of a QPlainTextEdit: median %.3f s; "
      "ratio %.3f\n",
      Median(naive), Median(times.query) / Median(naive));
  std::printf("paste of the input with Ctrl+V, to shown: median %.3f s, first %.3f s\n",
              Median(times.paste), times.paste.front());
  std::printf("start-up to the main window painted: median %.3f s over %d starts\n",
              Median(program), startups);
  std::printf("  baseline, a bare window of the same size: median %.3f s; ratio %.2f\n",
              Median(bare), Median(program) / Median(bare));
  return 0;
}
