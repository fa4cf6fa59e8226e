// The main window of the real program on the offscreen platform, driven with key strokes and
// clicks: what the user sees at start, the places, fonts and colours of the controls, the query's
// bytes; and the behaviour that both backends share, through the Qt driver of its suite.
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <memory>
#include <string>
#include <string_view>

#include "app_driver.h"
#include "ui/layouts.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/widgets.h"
#include "ui/window_behaviour.h"

namespace quwei::ui::qt::testing {
namespace {

using ui::testing::Key;
using ui::testing::WindowBehaviour;

#define A1 "\xB0\xA1"  // 啊
#define A2 "\xB0\xA2"  // 阿

TEST(MainWindow, StartsCentredWithTheFocusInAnEmptyInputBox) {
  Running app;
  const int code = app.Run([&] {
    QWidget* main = app.Main();
    EXPECT_EQ(main->windowTitle(), Utf8("MorvaneVer1.0"));
    EXPECT_EQ(main->frameGeometry().size(), QSize(587, 441));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(main->frameGeometry().topLeft(),
              QPoint((screen.width() - 587) / 2, (screen.height() - 441) / 2));
    // Fixed size, no minimise or maximise box.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    ExpectCloseBoxOnly(main);
    EXPECT_EQ(FocusName(), Utf8("编辑框1"));
    EXPECT_EQ(app.Text("编辑框1"), "");
    EXPECT_EQ(app.Text("编辑框3"), "");
    auto* input = app.Main<QPlainTextEdit>("编辑框1");
    EXPECT_EQ(input->textCursor().position(), 0);
  });
  EXPECT_EQ(code, 0);
}

TEST(MainWindow, ControlsSitAtTheirPlacesInTheLayoutsOrder) {
  const auto isKind = [](QWidget* w, ControlKind kind) {
    switch (kind) {
      case ControlKind::EditBox:
        return qobject_cast<QPlainTextEdit*>(w) != nullptr;
      case ControlKind::Button:
        return qobject_cast<QPushButton*>(w) != nullptr;
      case ControlKind::Label:
        return dynamic_cast<Label*>(w) != nullptr;
    }
    return false;
  };
  const std::span<const ControlLayout> controls = MainWindowLayout().controls;
  Running app;
  app.Run([&] {
    // Bottom of the z-order first: the order in which they are stacked, the layout's last
    // control at the bottom.
    const QList<QWidget*> stacked =
        app.Main()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(static_cast<std::size_t>(stacked.size()), controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlLayout& c = controls[controls.size() - 1 - i];
      const QString name = QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size()));
      SCOPED_TRACE(name.toStdString());
      QWidget* w = stacked[static_cast<qsizetype>(i)];
      EXPECT_EQ(w->objectName(), name);
      EXPECT_EQ(w->geometry(), QRect(c.position.x, c.position.y, c.size.width, c.size.height));
      EXPECT_TRUE(isKind(w, c.kind)) << w->metaObject()->className();
      EXPECT_TRUE(w->isVisible());
    }
    // The client area is what the window system's frame leaves of 587 x 441.
    const QMargins frame = app.Main()->windowHandle()->frameMargins();
    EXPECT_EQ(app.Main()->size(),
              QSize(587 - frame.left() - frame.right(), 441 - frame.top() - frame.bottom()));
  });
}

TEST(MainWindow, FontsAndColoursOfTheBoxesAndLabels) {
  Running app;
  app.Run([&] {
    auto* input = app.Main<QPlainTextEdit>("编辑框1");
    auto* results = app.Main<QPlainTextEdit>("编辑框3");
    EXPECT_EQ(QFontInfo(input->font()).family(), Utf8("Noto Serif CJK SC"));
    EXPECT_EQ(QFontInfo(input->font()).pixelSize(), 16);
    EXPECT_EQ(QFontInfo(results->font()).family(), Utf8("AR PL UKai CN"));
    EXPECT_EQ(QFontInfo(results->font()).pixelSize(), 19);
    EXPECT_EQ(QFontInfo(app.Main("标签1")->font()).pixelSize(), 16);
    EXPECT_EQ(QFontInfo(app.Main("标签2")->font()).family(), Utf8("Noto Serif CJK SC"));
    EXPECT_EQ(results->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(results->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(input->palette().color(QPalette::Text), QColor(0, 0, 0));
    // The selection shows only while the box has the focus.
    EXPECT_EQ(results->palette().color(QPalette::Inactive, QPalette::Highlight),
              QColor(255, 255, 255));
    EXPECT_TRUE(results->isReadOnly());
    EXPECT_FALSE(input->isReadOnly());
    EXPECT_EQ(results->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(results->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(results->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The width the results box breaks its lines at is the one Qt's layout gives them.
    auto* box = static_cast<EditBox*>(results);
    EXPECT_EQ(box->LineWidth(),
              results->viewport()->width() - 2 * results->document()->documentMargin());
  });
}

// With Shift as well it is not Ctrl+Enter: a line break, as Shift+Enter makes. (Under Wine the
// Win32 edit box inserts nothing for Ctrl+Shift+Enter, so this stays a test of the Qt box.)
TEST(MainWindow, CtrlShiftEnterBreaksTheLineAsShiftEnterDoes) {
  Running app;
  app.Run([&] {
    Type(Utf8("中"));
    Press(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app.Text("编辑框1"), "\xD6\xD0\r\n");
    EXPECT_EQ(app.Text("编辑框3"), "");
  });
}

TEST(MainWindow, QueryGivesTheExactResultBytes) {
  struct Case {
    const char* typed;  // UTF-8
    lookup::GbkText result;
  };
  const Case cases[] = {
      {"啊阿", A1 "(1601) " A2 "(1602) "},
      {"x中", " \xD6\xD0(5448) "},  // a letter shifts nothing
      {"16", "  "},                 // digits are found in no code
      {"啊a阿", A1 "(1601)  " A2 "(1602) "},
      {"张三 李四", "\xD5\xC5(5337) \xC8\xFD(4093)  \xC0\xEE(3278) \xCB\xC4(4336) "},
      {"(1601)", "      "},
      {"", ""},
  };
  Running app;
  app.Run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      app.Main("编辑框1")->setFocus();
      Type(Utf8(c.typed));
      Click(app.Main("按钮1"));
      EXPECT_EQ(app.Text("编辑框3"), c.result);
      EXPECT_EQ(app.Text("编辑框1"), "");
    }
    // The box shows the characters of its GBK text.
    app.Main("编辑框1")->setFocus();
    Type(Utf8("啊阿"));
    Click(app.Main("按钮1"));
    EXPECT_EQ(app.Main<QPlainTextEdit>("编辑框3")->toPlainText(), Utf8("啊(1601) 阿(1602) "));
  });
}

TEST(MainWindow, PastedCharactersOutsideCodePage936ReachTheQueryAsQuestionMarks) {
  Running app;
  app.Run([&] {
    // An emoji (outside the BMP, one character), the cent sign (no best fit to ￠), and the
    // euro sign, which code page 936 holds as 0x80.
    QGuiApplication::clipboard()->setText(Utf8("啊\xF0\x9F\x98\x80阿\xC2\xA2\xE2\x82\xAC\r\n"));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(app.Text("编辑框1"), A1 "?" A2 "?\x80\r\n");
    Click(app.Main("按钮1"));
    // Characters: 啊, "?", 阿, "?", the euro's one byte 0x80, CR LF.
    EXPECT_EQ(app.Text("编辑框3"), A1 "(1601)  " A2 "(1602)    ");
    EXPECT_EQ(app.Text("编辑框1"), "");
  });
}

// The main window's behaviour that both backends share (tests/ui/window_behaviour.h), driven
// with Qt's key and mouse events, which are handled before they return.
class QtDriver {
 public:
  static bool Available() { return true; }

  int Run(const std::function<void()>& user) {
    app_ = std::make_unique<Running>();
    main_ = nullptr;
    return app_->Run([&] {
      main_ = app_->Main();
      user();
    });
  }
  // Destroyed, not only hidden.
  bool Ended() { return main_.isNull(); }

  void Press(Key key) {
    switch (key) {
      case Key::Tab:
        return qt::testing::Press(Qt::Key_Tab);
      case Key::ShiftTab:
        // Shift+Tab arrives as Backtab from the window system; Tab with Shift the same.
        backtab_ = !backtab_;
        return qt::testing::Press(backtab_ ? Qt::Key_Backtab : Qt::Key_Tab, Qt::ShiftModifier);
      case Key::Enter:
        return qt::testing::Press(Qt::Key_Return);
      case Key::ShiftEnter:
        return qt::testing::Press(Qt::Key_Return, Qt::ShiftModifier);
      case Key::KeypadEnter:
        return qt::testing::Press(Qt::Key_Enter, Qt::KeypadModifier);
      case Key::CtrlEnter:
        return qt::testing::Press(Qt::Key_Return, Qt::ControlModifier);
      case Key::HeldCtrlEnter: {
        qt::testing::Press(Qt::Key_Return, Qt::ControlModifier);
        // A key held down: Qt repeats its press with isAutoRepeat set.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier,
                         QStringLiteral("\n"), /*autorep=*/true);
        QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        return;
      }
      case Key::CtrlKeypadEnter:
        return qt::testing::Press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
      case Key::Space:
        return qt::testing::Press(Qt::Key_Space);
      case Key::Backspace:
        return qt::testing::Press(Qt::Key_Backspace);
      case Key::Delete:
        return qt::testing::Press(Qt::Key_Delete);
      case Key::Esc:
        return qt::testing::Press(Qt::Key_Escape);
      case Key::AltF4:
        return qt::testing::Press(Qt::Key_F4, Qt::AltModifier);
      case Key::CtrlHome:
        return qt::testing::Press(Qt::Key_Home, Qt::ControlModifier);
      case Key::ShiftRight:
        return qt::testing::Press(Qt::Key_Right, Qt::ShiftModifier);
      case Key::CtrlA:
        return qt::testing::Press(Qt::Key_A, Qt::ControlModifier);
      case Key::CtrlV:
        return qt::testing::Press(Qt::Key_V, Qt::ControlModifier);
      case Key::CtrlX:
        return qt::testing::Press(Qt::Key_X, Qt::ControlModifier);
    }
  }
  void Type(std::string_view utf8) {
    QString text = FromUtf8(utf8);
    // An input method commits only to a widget that takes input methods (a read-only box does
    // not); there only the keys arrive.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && !focus->testAttribute(Qt::WA_InputMethodEnabled)) {
      text.removeIf([](QChar c) { return c.unicode() >= 0x80; });
    }
    qt::testing::Type(text);
  }
  void FocusOn(std::string_view control) { Widget(control)->setFocus(); }
  bool ClickUntil(std::string_view control, const std::function<bool()>& effect) {
    QWidget* w = Widget(control);
    // An edit box takes clicks on its viewport.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) w = edit->viewport();
    Click(w);
    return Until(effect);
  }
  void CloseBox() { qt::testing::CloseBox(app_->Main()); }
  void SetClipboard(std::string_view gbk) { QGuiApplication::clipboard()->setText(FromGbk(gbk)); }
  bool CopyUntil(const lookup::GbkText& expected, lookup::GbkText& held) {
    qt::testing::Press(Qt::Key_C, Qt::ControlModifier);
    held = ToGbk(QGuiApplication::clipboard()->text());
    return held == expected;
  }
  lookup::GbkText Text(std::string_view control) {
    return app_->Text(std::string(control).c_str());
  }
  std::string Focus() { return FocusName().toStdString(); }
  bool Until(const std::function<bool()>& effect) { return QTest::qWaitFor(effect, 5000); }

 private:
  static QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  QWidget* Widget(std::string_view control) { return app_->Main(std::string(control).c_str()); }

  std::unique_ptr<Running> app_;
  QPointer<QWidget> main_;
  bool backtab_ = false;
};

}  // namespace
}  // namespace quwei::ui::qt::testing

namespace quwei::ui::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowBehaviour, qt::testing::QtDriver);
}  // namespace quwei::ui::testing
