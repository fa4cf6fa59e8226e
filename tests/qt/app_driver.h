// Runs the real Application over the Qt toolkit, with a script that acts as a user inside its
// event loop, and finds the widgets by their form names.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "ui/application.h"
#include "ui/qt/qt_toolkit.h"

// Failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quwei::ui::qt::testing {

// A host that does nothing; ending the process from a test is a fault of the test.
class QuietHost final : public Host {
 public:
  void InitializeCom() override {}
  void UninitializeCom() override {}
  lookup::Utf8Path ModuleFileName() override { return lookup::Utf8Path("/nonexistent/quwei"); }
  char PathSeparator() override { return '/'; }
  void ChangeDirectory(lookup::Utf8PathView) override {}
  void CloseOpenFiles() override {}
  [[noreturn]] void ExitProcess(int exitCode) override {
    std::fprintf(stderr, "the program tried to end the process with %d\n", exitCode);
    std::abort();
  }
};

inline QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// A direct child of `window` by its form name, if it is a W. Found as a QWidget and cast:
// findChild<W*> needs W's own meta-object, which the program's widgets, built without moc, lack
// (Qt 6.8 refuses them; earlier Qt took any widget of the Qt base class).
template <typename W = QWidget>
W* Child(QWidget* window, const char* name) {
  return window
             ? dynamic_cast<W*>(window->findChild<QWidget*>(Utf8(name), Qt::FindDirectChildrenOnly))
             : nullptr;
}

inline QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QStringLiteral("(none)");
}

// What the user does, to whatever has the keyboard focus.
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no widget has the focus";
  if (key == Qt::Key_Enter) {
    QTest::sendKeyEvent(QTest::Click, focus, key, '\r', modifiers);  // unknown to keyClick
  } else {
    QTest::keyClick(focus, key, modifiers);
  }
}

// ASCII as key strokes; anything else as an input method commits it, one character at a time.
inline void Type(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no widget has the focus";
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() < 0x80) {
      QTest::keyClick(focus, c.toLatin1());
      continue;
    }
    const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QInputMethodEvent commit;
    commit.setCommitString(text.sliced(i, length));
    QCoreApplication::sendEvent(focus, &commit);
    i += length - 1;
  }
}

inline void Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A close request from the window system, as the close box sends it.
inline void CloseBox(QWidget* window) {
  ASSERT_NE(window, nullptr);
  QCloseEvent close;
  QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// The hints that ask the window system for a title bar with a system menu and a close box, and no
// minimise or maximise box (without CustomizeWindowHint, Qt would ask for those too).
inline void ExpectCloseBoxOnly(const QWidget* window) {
  const Qt::WindowFlags flags = window->windowFlags();
  const Qt::WindowFlags wanted = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  EXPECT_EQ(flags & wanted, wanted) << window->windowTitle().toStdString();
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                        Qt::WindowContextHelpButtonHint | Qt::FramelessWindowHint))
      << window->windowTitle().toStdString();
}

class Running {
 public:
  explicit Running(Actions actions = {}) : application_(toolkit_, host_, std::move(actions)) {}

  // Runs the application; `script` runs inside its event loop once the main window is active.
  // Whatever the script leaves open is ended, so that a failing script cannot hang the test.
  int Run(const std::function<void()>& script) {
    QMetaObject::invokeMethod(
        qApp,
        [this, script] {
          if (!QTest::qWaitForWindowActive(Main())) ADD_FAILURE() << "main window not active";
          script();
          if (application_.MainWindow() && toolkit_.WidgetOf(application_.MainWindow()->window)) {
            toolkit_.PostQuit(0);
          }
        },
        Qt::QueuedConnection);
    return application_.Run();
  }

  // Clicks 关于 and runs `inside` in the About window's modal loop, once it is active; returns
  // when the About window is gone. An About window the script leaves open ends the program.
  void WithAbout(const std::function<void(QWidget* about)>& inside) {
    QMetaObject::invokeMethod(
        qApp,
        [this, inside] {
          QWidget* about = About();
          // The window with the keyboard focus itself: Qt counts a window active while a
          // window shown over it (the About window over the main window) has the focus.
          if (!about || !QTest::qWaitFor([about] {
                return QGuiApplication::focusWindow() == about->windowHandle();
              })) {
            ADD_FAILURE() << "About window not active";
          } else {
            inside(about);
          }
          if (About() && !QTest::qWaitFor([this] { return About() == nullptr; }, 2000)) {
            ADD_FAILURE() << "About window still open";
            toolkit_.PostQuit(0);
          }
        },
        Qt::QueuedConnection);
    Click(Main("按钮6"));
  }

  QWidget* Main() const {
    const LayoutWindow* w = application_.MainWindow();
    return w ? toolkit_.WidgetOf(w->window) : nullptr;
  }
  template <typename W = QWidget>
  W* Main(const char* name) const {
    return Child<W>(Main(), name);
  }
  QWidget* About() const {
    const LayoutWindow* w = application_.AboutWindow();
    return w ? toolkit_.WidgetOf(w->window) : nullptr;
  }
  template <typename W = QWidget>
  W* About(const char* name) const {
    return Child<W>(About(), name);
  }

  lookup::GbkText Text(const char* name) const {
    return const_cast<QtToolkit&>(toolkit_).ControlText(application_.MainWindow()->ByName(name));
  }

  QtToolkit& Toolkit() { return toolkit_; }
  Application& App() { return application_; }

 private:
  QtToolkit toolkit_;
  QuietHost host_;
  Application application_;
};

}  // namespace quwei::ui::qt::testing
