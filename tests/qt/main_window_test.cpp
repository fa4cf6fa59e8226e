// The main window of the real program on the offscreen platform, driven with key strokes and
// clicks: what the user sees at start, the places of the controls, the tab cycle, Enter and the
// space bar, the query and the results box, and the ways the window ends.
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>

#include "app_driver.h"
#include "ui/layouts.h"
#include "ui/qt/widgets.h"

namespace quwei::ui::qt::testing {
namespace {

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

TEST(MainWindow, TabAndShiftTabGoRoundTheCycle) {
  const char* const forward[] = {"按钮1", "编辑框3", "按钮2", "按钮3",
                                 "按钮4", "按钮5",   "按钮6", "编辑框1"};
  Running app;
  app.Run([&] {
    for (const char* name : forward) {
      Press(Qt::Key_Tab);
      EXPECT_EQ(FocusName(), Utf8(name));
    }
    EXPECT_EQ(app.Text("编辑框1"), "") << "Tab must not go into the input box";
    // Shift+Tab arrives as Backtab from the window system; Tab with Shift the same.
    for (int i = static_cast<int>(std::size(forward)) - 2; i >= -1; --i) {
      Press(i % 2 ? Qt::Key_Backtab : Qt::Key_Tab, Qt::ShiftModifier);
      EXPECT_EQ(FocusName(), Utf8(i >= 0 ? forward[i] : "编辑框1"));
    }
    EXPECT_EQ(app.Text("编辑框1"), "");
  });
}

TEST(MainWindow, EnterMakesALineBreakInTheInputBoxOnly) {
  Running app;
  app.Run([&] {
    Type(Utf8("啊"));
    Press(Qt::Key_Return);
    Type(Utf8("阿"));
    Press(Qt::Key_Return, Qt::ShiftModifier);  // one line break as well
    EXPECT_EQ(app.Text("编辑框1"), A1 "\r\n" A2 "\r\n");
    Press(Qt::Key_Backspace);
    // Enter on the focused 查询 does nothing; the space bar clicks it.
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), Utf8("按钮1"));
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(app.Text("编辑框1"), A1 "\r\n" A2);
    EXPECT_EQ(app.Text("编辑框3"), "");
    Press(Qt::Key_Space);
    EXPECT_EQ(app.Text("编辑框3"), A1 "(1601)  " A2 "(1602) ");
    EXPECT_EQ(app.Text("编辑框1"), "");
    EXPECT_EQ(app.Main<QPlainTextEdit>("编辑框3")->toPlainText(), Utf8("啊(1601)  阿(1602) "));
  });
}

TEST(MainWindow, CtrlEnterInTheInputBoxQueriesAndEnterStillBreaksTheLine) {
  // A key held down: Qt repeats its press with isAutoRepeat set.
  const auto heldCtrlEnter = [] {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\n"),
                     /*autorep=*/true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
  };
  Running app;
  app.Run([&] {
    Type(Utf8("啊"));
    Press(Qt::Key_Return);
    Type(Utf8("阿"));
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(app.Text("编辑框3"), A1 "(1601)  " A2 "(1602) ");
    EXPECT_EQ(app.Text("编辑框1"), "");
    EXPECT_EQ(FocusName(), Utf8("编辑框1"));
    heldCtrlEnter();  // no second query of the emptied box, and no line break
    EXPECT_EQ(app.Text("编辑框3"), A1 "(1601)  " A2 "(1602) ");
    EXPECT_EQ(app.Text("编辑框1"), "");

    Type(Utf8("中"));
    Press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(app.Text("编辑框3"), "\xD6\xD0(5448) ");
    EXPECT_EQ(app.Text("编辑框1"), "");

    // With Shift as well it is not Ctrl+Enter: a line break, as Shift+Enter makes.
    Type(Utf8("中"));
    Press(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app.Text("编辑框1"), "\xD6\xD0\r\n");
    EXPECT_EQ(app.Text("编辑框3"), "\xD6\xD0(5448) ");

    // Anywhere else it does nothing.
    for (const char* name : {"按钮1", "编辑框3"}) {
      SCOPED_TRACE(name);
      app.Main(name)->setFocus();
      Press(Qt::Key_Return, Qt::ControlModifier);
      EXPECT_EQ(app.Text("编辑框1"), "\xD6\xD0\r\n");
      EXPECT_EQ(app.Text("编辑框3"), "\xD6\xD0(5448) ");
    }
  });
}

TEST(MainWindow, QueryGivesTheExactResultBytes) {
  struct Case {
    const char* typed;  // UTF-8
    GbkText result;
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
  });
}

TEST(MainWindow, ResultsBoxCannotBeChangedButCanBeCopied) {
  Running app;
  app.Run([&] {
    Type(Utf8("啊阿"));
    Click(app.Main("按钮1"));
    const GbkText result = app.Text("编辑框3");
    ASSERT_EQ(result, A1 "(1601) " A2 "(1602) ");
    Click(app.Main("编辑框3")->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")));
    ASSERT_EQ(FocusName(), Utf8("编辑框3"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    Type(QStringLiteral("abc"));
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Delete);
    Press(Qt::Key_V, Qt::ControlModifier);
    Press(Qt::Key_Return);
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(app.Text("编辑框3"), result);
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Utf8("啊(1601) 阿(1602) "));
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

TEST(MainWindow, EscEndsTheProgramWhateverHasTheFocus) {
  Running app;
  QPointer<QWidget> main;
  const int code = app.Run([&] {
    main = app.Main();
    Type(Utf8("啊"));
    Click(app.Main("按钮1"));
    app.Main("编辑框1")->setFocus();
    Type(Utf8("阿"));
    Press(Qt::Key_Escape);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(main.isNull()) << "the main window was not destroyed";
}

TEST(MainWindow, CloseBoxAndAltF4EndTheProgram) {
  for (const bool closeBox : {true, false}) {
    SCOPED_TRACE(closeBox ? "close box" : "Alt+F4");
    Running app;
    QPointer<QWidget> main;
    const int code = app.Run([&] {
      main = app.Main();
      if (closeBox) {
        CloseBox(app.Main());
      } else {
        Press(Qt::Key_F4, Qt::AltModifier);
      }
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(main.isNull());
  }
}

}  // namespace
}  // namespace quwei::ui::qt::testing
