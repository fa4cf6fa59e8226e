// The About window of the real program on the offscreen platform: shown modally over the
// disabled main window, owned by the hidden window, and closed in each of its ways.
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>

#include "app_driver.h"
#include "ui/texts.h"

namespace quwei::ui::qt::testing {
namespace {

#define A1 "\xB0\xA1"  // 啊

enum class Way { Button, SpaceBar, CloseBox, AltF4, Escape };

class AboutCloses : public ::testing::TestWithParam<Way> {};

TEST_P(AboutCloses, LeavingTheMainWindowEnabledAndBothBoxesAsTheyWere) {
  Running app;
  app.Run([&] {
    Type(Utf8("啊"));
    Click(app.Main("按钮1"));
    app.Main("编辑框1")->setFocus();
    Type(Utf8("阿"));
    const lookup::GbkText input = app.Text("编辑框1");
    const lookup::GbkText results = app.Text("编辑框3");
    ASSERT_EQ(results, A1 "(1601) ");

    app.WithAbout([&](QWidget* about) {
      EXPECT_EQ(about->windowTitle(), Utf8("关于："));
      EXPECT_EQ(about->frameGeometry().size(), QSize(380, 256));
      ExpectCloseBoxOnly(about);
      EXPECT_FALSE(app.Main()->isEnabled());
      // Owned by the hidden window, not by the main window, which it would disable with it.
      EXPECT_EQ(about->parentWidget(), app.Toolkit().WidgetOf(app.App().HiddenWindow()));
      // For the window system it stands over the main window, not over the unmapped owner.
      EXPECT_EQ(about->windowHandle()->transientParent(), app.Main()->windowHandle());
      EXPECT_EQ(FocusName(), Utf8("按钮1"));
      EXPECT_EQ(app.Toolkit().ControlText(app.App().AboutWindow()->ByName("编辑框1")),
                text::kAboutText);
      // Enter does nothing, Tab keeps the focus on the only tab stop; the disabled main window
      // takes neither a click nor its close box.
      Press(Qt::Key_Return);
      Press(Qt::Key_Tab);
      EXPECT_EQ(FocusName(), Utf8("按钮1"));
      Click(app.Main("按钮6"));
      Click(app.Main("按钮4"));
      CloseBox(app.Main());
      // Nor keys, once the window system has given it the keyboard focus all the same.
      for (const char* target : {"", "编辑框1"}) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_F4, Qt::AltModifier},
              std::pair{Qt::Key_Tab, Qt::NoModifier}}) {
          QWidget* receiver = *target ? app.Main(target) : app.Main();
          ASSERT_NE(receiver, nullptr) << "the main window closed on a key";
          QTest::keyClick(receiver, key, modifiers);
        }
      }
      ASSERT_NE(app.Main(), nullptr) << "the main window closed on a key";
      EXPECT_EQ(app.About(), about);
      ASSERT_NE(app.Main(), nullptr);

      switch (GetParam()) {
        case Way::Button:
          Click(app.About("按钮1"));
          break;
        case Way::SpaceBar:
          Press(Qt::Key_Space);
          break;
        case Way::CloseBox:
          CloseBox(about);
          break;
        case Way::AltF4:
          Press(Qt::Key_F4, Qt::AltModifier);
          break;
        case Way::Escape:
          app.About("编辑框1")->setFocus();  // from the text box as well
          Press(Qt::Key_Escape);
          break;
      }
    });

    EXPECT_EQ(app.About(), nullptr);
    EXPECT_TRUE(app.Main()->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.Main()));
    // The main window takes input again, with the focus where it was.
    EXPECT_EQ(FocusName(), Utf8("按钮6"));
    EXPECT_EQ(app.Text("编辑框1"), input);
    EXPECT_EQ(app.Text("编辑框3"), results);
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), Utf8("编辑框1"));
  });
}

std::string WayName(const ::testing::TestParamInfo<Way>& info) {
  static const char* const names[] = {"Button", "SpaceBar", "CloseBox", "AltF4", "Escape"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachWay, AboutCloses,
                         ::testing::Values(Way::Button, Way::SpaceBar, Way::CloseBox, Way::AltF4,
                                           Way::Escape),
                         WayName);

// Esc held down in the About window: the press closes it, and its repeats, which the main window
// gets next, leave the main window and its results as they were; a fresh press closes it.
TEST(AboutWindow, AHeldEscClosesItAndNotTheMainWindow) {
  Running app;
  const auto holdEsc = [] {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"),
                     true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
  };
  app.Run([&] {
    Type(Utf8("啊"));
    Click(app.Main("按钮1"));
    app.Main("编辑框1")->setFocus();
    app.WithAbout([&](QWidget* about) {
      holdEsc();  // held since before the window opened
      EXPECT_EQ(app.About(), about);
      Press(Qt::Key_Escape);
    });
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.Main()));
    for (int i = 0; i < 3; ++i) {
      holdEsc();
      QCoreApplication::processEvents();
    }
    ASSERT_NE(app.Main(), nullptr) << "a repeat closed the main window";
    EXPECT_EQ(app.Text("编辑框3"), A1 "(1601) ");
    EXPECT_EQ(FocusName(), Utf8("按钮6"));  // where it was when 关于 was clicked
    Press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.Main() == nullptr; }, 2000));
  });
}

// The About text is longer than its box: a scroll bar says so, and the keys that scroll text,
// pressed with the focus on 关闭窗口 (the only tab stop), bring every line into sight, the last
// one (the signature) included; the focus stays on the button.
TEST(AboutWindow, ItsWholeTextIsReachedByTheKeysWithTheFocusOnItsButton) {
  Running app;
  app.Run([&] {
    app.WithAbout([&](QWidget*) {
      auto* box = app.About<QPlainTextEdit>("编辑框1");
      QScrollBar* bar = box->verticalScrollBar();
      EXPECT_TRUE(bar->isVisible()) << "no sign of the hidden part";
      ASSERT_GT(bar->maximum(), 0) << "the text fits: nothing to reach";
      const auto lastLineShown = [box] {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        return box->viewport()->rect().contains(box->cursorRect(end));
      };
      EXPECT_FALSE(lastLineShown());
      ASSERT_EQ(FocusName(), Utf8("按钮1"));
      struct Step {
        Qt::Key key;
        int value;  // -1: the end
      };
      for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0},
                               Step{Qt::Key_PageDown, std::min(bar->pageStep(), bar->maximum())},
                               Step{Qt::Key_PageUp, 0}, Step{Qt::Key_End, -1},
                               Step{Qt::Key_Home, 0}, Step{Qt::Key_End, -1}}) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        Press(step.key);
        EXPECT_EQ(bar->value(), step.value < 0 ? bar->maximum() : step.value);
        EXPECT_EQ(FocusName(), Utf8("按钮1"));
      }
      EXPECT_TRUE(lastLineShown()) << "the signature is still out of sight";
      EXPECT_TRUE(box->document()->lastBlock().text().contains(Utf8("制作人")));
      Press(Qt::Key_Space);
    });
  });
}

TEST(AboutWindow, TextCanBeSelectedAndCopiedButNotChanged) {
  Running app;
  app.Run([&] {
    app.WithAbout([&](QWidget*) {
      auto* box = app.About<QPlainTextEdit>("编辑框1");
      EXPECT_TRUE(box->isReadOnly());
      EXPECT_EQ(box->textCursor().position(), 0);
      Click(box->viewport());
      ASSERT_EQ(FocusName(), Utf8("编辑框1"));
      Type(QStringLiteral("xyz"));
      Press(Qt::Key_Return);
      Press(Qt::Key_A, Qt::ControlModifier);
      Press(Qt::Key_C, Qt::ControlModifier);
      QString expected = Utf8(
          "              MorvaneVer1.0\n\n"
          "1.在网上找了一下，几乎没找到好用的汉字区位码查询软件！所以动手写了一个，以方便大家,"
          "可以批量查询，无字数限制，可以自动保存查询结果！\n\n");
      EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(expected))
          << QGuiApplication::clipboard()->text().left(200).toStdString();
      EXPECT_EQ(app.Toolkit().ControlText(app.App().AboutWindow()->ByName("编辑框1")),
                text::kAboutText);
      Press(Qt::Key_Tab);
      EXPECT_EQ(FocusName(), Utf8("按钮1"));
      Press(Qt::Key_Escape);
    });
    // Opened again, it is built afresh: the text from its start.
    app.WithAbout([&](QWidget*) {
      EXPECT_EQ(app.About<QPlainTextEdit>("编辑框1")->textCursor().position(), 0);
      EXPECT_EQ(app.About<QPlainTextEdit>("编辑框1")->verticalScrollBar()->value(), 0);
      Click(app.About("按钮1"));
    });
  });
}

}  // namespace
}  // namespace quwei::ui::qt::testing
