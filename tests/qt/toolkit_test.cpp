// The Qt toolkit's promises: those of toolkit.h that both backends keep (ui/toolkit_contract.h),
// and its own: destruction is reported once the widget is deleted, the outer size, the palette.
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <string>
#include <vector>

#include "app_driver.h"
#include "ui/qt/translations.h"
#include "ui/toolkit_contract.h"

namespace quwei::ui::qt::testing {
namespace {

struct QtBackend {
  static bool Available() { return true; }
  Toolkit& toolkit() { return qt; }
  bool Exists(Window w) { return qt.WidgetOf(w) != nullptr; }
  void Later(std::function<void()> f) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
  }
  bool PumpUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 2000);
  }
  void PressCtrlEnter(Control box, bool repeat) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\n"),
                    repeat);
    QApplication::sendEvent(qt.WidgetOf(box), &press);
  }
  QtToolkit qt;
};

class Toolkit : public ::testing::Test {
 protected:
  Window Make(WindowEvents events) {
    WindowSpec params{lookup::GbkView("w"), {10, 10}, {300, 200}, Window::None, std::move(events)};
    const Window w = toolkit_.CreateTopLevelWindow(params);
    toolkit_.ShowWindow(w);
    return w;
  }
  QtToolkit toolkit_;
};

TEST_F(Toolkit, DestructionIsReportedOnlyOnceTheWidgetIsDeleted) {
  int destroyed = 0;
  QPointer<QWidget> widget;
  bool deletedWhenReported = false;
  WindowEvents events;
  events.onDestroyed = [&] {
    ++destroyed;
    deletedWhenReported = widget.isNull();
  };
  const Window w = Make(std::move(events));
  widget = toolkit_.WidgetOf(w);
  toolkit_.DestroyWindow(w);
  EXPECT_EQ(toolkit_.WidgetOf(w), nullptr) << "gone for the program at once";
  EXPECT_EQ(destroyed, 0) << "reported only once the widget is deleted";
  EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed > 0; }, 2000));
  EXPECT_TRUE(deletedWhenReported);
}

TEST_F(Toolkit, OuterSizeIsTheSizeAskedForFrameIncluded) {
  const Window w = Make({});
  QWidget* widget = toolkit_.WidgetOf(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
  EXPECT_EQ(toolkit_.OuterSize(w), (Size{300, 200}));
  EXPECT_EQ(widget->frameGeometry(), QRect(10, 10, 300, 200));
  toolkit_.SetOuterSize(w, {320, 210});
  EXPECT_EQ(widget->frameGeometry(), QRect(10, 10, 320, 210)) << "keeps its place";
  toolkit_.PlaceWindow(w, {40, 30}, {330, 220});
  EXPECT_EQ(widget->frameGeometry(), QRect(40, 30, 330, 220));
  EXPECT_EQ(toolkit_.FrameSize(w), (Size{330 - widget->width(), 220 - widget->height()}));
}

// The face colour is the system's of the moment: a new palette repaints the window and its
// labels, not only the windows made after it.
TEST_F(Toolkit, WindowAndLabelFollowANewSystemPalette) {
  const Window w = Make({});
  ControlSpec label;
  label.kind = ControlKind::Label;
  label.position = {100, 0};
  label.size = {60, 20};
  label.background = Colour::Face();
  const Control c = toolkit_.CreateControl(w, label);
  toolkit_.ShowControl(c);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit_.WidgetOf(w)));
  const QPalette before = QApplication::palette();
  QPalette changed = before;
  const QColor face(10, 120, 200);
  changed.setColor(QPalette::Window, face);
  QApplication::setPalette(changed);
  const QImage window = toolkit_.WidgetOf(w)->grab().toImage();
  const QImage shown = toolkit_.WidgetOf(c)->grab().toImage();
  QApplication::setPalette(before);
  EXPECT_EQ(window.pixelColor(10, 150), face);
  EXPECT_EQ(shown.pixelColor(2, 2), face);
}

// The failure box: a child of the window it is about and modal to it, framed as a dialog (a
// sheet has no frame on Wayland), the caption and the icon of its kind, one OK, the path shown
// whole (here a name code page 936 cannot hold) and copied from the keyboard; the window it is
// about, activated, hands the activation back to it; Esc and Enter each close it, from its text
// too, and the window is as enabled and as active as before.
TEST_F(Toolkit, TheFailureBoxIsModalToItsWindowAndEscAndEnterCloseIt) {
  const Window w = Make({});
  QWidget* widget = toolkit_.WidgetOf(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
  // A failure has the error icon; a notice (no history yet) the information icon.
  const std::pair<Qt::Key, BoxKind> cases[] = {{Qt::Key_Escape, BoxKind::kError},
                                               {Qt::Key_Return, BoxKind::kInformation},
                                               {Qt::Key_Enter, BoxKind::kError}};
  for (const auto& [key, kind] : cases) {
    SCOPED_TRACE(key);
    const QMessageBox::Icon icon =
        kind == BoxKind::kError ? QMessageBox::Critical : QMessageBox::Information;
    std::vector<std::string> wrong;
    bool seen = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!box) return wrong.push_back("not shown");
          seen = true;
          if (box->parentWidget() != widget) wrong.push_back("parent");
          if (!box->isModal()) wrong.push_back("modality");
          if (box->windowTitle() != Utf8("错误")) wrong.push_back("caption");
          if (box->icon() != icon) wrong.push_back("icon");
          if (box->standardButtons() != QMessageBox::Ok) wrong.push_back("buttons");
          if (box->text() != Utf8("保存失败，磁盘已满：/tmp/한국/allbak.txt")) {
            wrong.push_back(box->text().toStdString());
          }
          if (!widget->isEnabled()) wrong.push_back("the window was disabled");
          if ((box->windowFlags() & Qt::WindowType_Mask) != Qt::Dialog) wrong.push_back("type");
          ExpectCloseBoxOnly(box);
          widget->activateWindow();
          if (!QTest::qWaitFor(
                  [&] { return QGuiApplication::focusWindow() == box->windowHandle(); }))
            wrong.push_back("the activation stayed with the window under the box");
          auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
          if (!label) return wrong.push_back("no label");
          // Selected with the mouse, which gives the text the focus, then from the keyboard, all
          // of it, and copied.
          QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, label->height() / 2));
          QTest::mouseMove(label, QPoint(label->width() / 2, label->height() / 2));
          QTest::mouseRelease(label, Qt::LeftButton, {},
                              QPoint(label->width() / 2, label->height() / 2));
          if (!label->hasSelectedText()) wrong.push_back("no selection by the mouse");
          if (QApplication::focusWidget() != label) return wrong.push_back("the text has no focus");
          QGuiApplication::clipboard()->clear();
          QTest::keyClick(label, Qt::Key_Home);
          QTest::keyClick(label, Qt::Key_End, Qt::ShiftModifier);
          QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
          if (QGuiApplication::clipboard()->text() != box->text()) {
            wrong.push_back("copied: " + QGuiApplication::clipboard()->text().toStdString());
          }
          QTest::keyClick(label, key);
        },
        Qt::QueuedConnection);
    toolkit_.ShowFailureBox(
        w,
        lookup::GbkView(
            "\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xAC\xB4\xC5\xC5\xCC\xD2\xD1\xC2\xFA\xA3\xBA"),
        lookup::Utf8PathView("/tmp/\xED\x95\x9C\xEA\xB5\xAD/allbak.txt"),
        lookup::GbkView("\xB4\xED\xCE\xF3"), kind);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget));
  }
}

// The repeats of a key held down come as its repeat (marked by the window system, or, on X11,
// pressed at the moment of its release), and an Alt+F4 held down asks for one close, not one per
// repeat.
TEST_F(Toolkit, AHeldKeyIsOfferedAsItsRepeat) {
  std::vector<Key> keys;
  int closeRequests = 0;
  WindowEvents events;
  events.onKey = [&](Key key) {
    keys.push_back(key);
    return true;
  };
  events.onCloseRequest = [&] { ++closeRequests; };
  const Window w = Make(std::move(events));
  QWidget* widget = toolkit_.WidgetOf(w);
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(widget, &event);
  };
  // X11's repeat, a release and a press of the same moment, which Qt does not always mark.
  const auto releaseAndPress = [&](Qt::Key key, quint64 releasedAt, quint64 pressedAt) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    release.setTimestamp(releasedAt);
    QApplication::sendEvent(widget, &release);
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    event.setTimestamp(pressedAt);
    QApplication::sendEvent(widget, &event);
  };
  press(Qt::Key_Escape, Qt::NoModifier, false);
  press(Qt::Key_Escape, Qt::NoModifier, true);
  press(Qt::Key_Escape, Qt::NoModifier, true);
  press(Qt::Key_Return, Qt::ControlModifier, true);
  releaseAndPress(Qt::Key_Escape, 5000, 5000);
  releaseAndPress(Qt::Key_Escape, 6000, 6350);  // released, and pressed again by hand
  EXPECT_EQ(keys, (std::vector<Key>{Key::Escape, Key::EscapeRepeat, Key::EscapeRepeat,
                                    Key::CtrlEnterRepeat, Key::EscapeRepeat, Key::Escape}));
  press(Qt::Key_F4, Qt::AltModifier, false);
  press(Qt::Key_F4, Qt::AltModifier, true);
  press(Qt::Key_F4, Qt::AltModifier, true);
  EXPECT_EQ(closeRequests, 1);
  toolkit_.DestroyWindow(w);
}

// Qt's own texts, the failure box's OK and the edit box's menu, in the system's language where Qt
// has a translation for it (Chinese of Singapore and Hong Kong through the mainland's and
// Taiwan's), Qt's English elsewhere; the windows stay left to right in any language.
TEST_F(Toolkit, QtsOwnTextsAreInTheSystemsLanguage) {
  struct Case {
    const char* locale;
    const char* ok;
    const char* copy;
    const char* selectAll;
  };
  const Case cases[] = {
      {"zh_CN", "确定", "复制(&C)", "全选"},     {"zh_SG", "确定", "复制(&C)", "全选"},
      {"zh_TW", "確定", "複製(&C)", "全部選擇"}, {"zh_HK", "確定", "複製(&C)", "全部選擇"},
      {"en_US", "OK", "&Copy", "Select All"},    {"ar_EG", nullptr, nullptr, nullptr},
  };
  const Window w = Make({});
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {200, 100};
  edit.readOnly = true;
  const Control box = toolkit_.CreateControl(w, edit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::unique_ptr<QTranslator> translator = InstallQtTranslations(QLocale(c.locale));
    ASSERT_NE(translator, nullptr)
        << "no translation (scripts/setup installs qt6-translations-l10n)";
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QString ok;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ok = shown->button(QMessageBox::Ok)->text();
            EXPECT_EQ(shown->layoutDirection(), Qt::LeftToRight);
            shown->button(QMessageBox::Ok)->click();
          }
        },
        Qt::QueuedConnection);
    toolkit_.ShowFailureBox(w, lookup::GbkView("x"), lookup::Utf8PathView("/tmp"),
                            lookup::GbkView("\xB4\xED\xCE\xF3"), BoxKind::kError);
    std::unique_ptr<QMenu> menu(
        static_cast<QPlainTextEdit*>(toolkit_.WidgetOf(box))->createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) actions.push_back(action->text().section(u'\t', 0, 0));
    }
    if (!c.ok) continue;  // a right-to-left language: the direction was all
    EXPECT_EQ(ok, Utf8(c.ok));
    EXPECT_EQ(actions, QStringList({Utf8(c.copy), Utf8(c.selectAll)}));
  }
}

TEST_F(Toolkit, TheBusyPointerIsShownUntilItIsTakenAway) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  toolkit_.SetBusyPointer(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  toolkit_.SetBusyPointer(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace quwei::ui::qt::testing

namespace quwei::ui::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract, qt::testing::QtBackend);
}  // namespace quwei::ui::testing
