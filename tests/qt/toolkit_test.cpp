// The Qt toolkit's own promises, through its interface alone: a deferred request comes after
// the current event and goes with its window, destruction is reported once the widget is gone,
// and a quit posted inside the nested loop ends it and waits for the outer loop.
#include "app_driver.h"

namespace quwei::ui::qt::testing {
namespace {

class Toolkit : public ::testing::Test {
 protected:
  Window Make(WindowEvents events) {
    WindowSpec params{"w", {10, 10}, {300, 200}, Window::None, std::move(events)};
    const Window w = toolkit_.CreateTopLevelWindow(params);
    toolkit_.ShowWindow(w);
    return w;
  }
  QtToolkit toolkit_;
};

TEST_F(Toolkit, DeferredRequestComesAfterTheCurrentEvent) {
  int requests = 0;
  WindowEvents events;
  events.onDeferredRequest = [&] { ++requests; };
  const Window w = Make(std::move(events));
  toolkit_.PostDeferredRequest(w);
  EXPECT_EQ(requests, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(requests, 1);
}

TEST_F(Toolkit, DeferredRequestGoesWithItsWindowAndDestructionIsReportedAfterIt) {
  int requests = 0, destroyed = 0;
  QPointer<QWidget> widget;
  bool goneWhenReported = false;
  WindowEvents events;
  events.onDestroyed = [&] {
    ++destroyed;
    goneWhenReported = widget.isNull();
  };
  events.onDeferredRequest = [&] { ++requests; };
  const Window w = Make(std::move(events));
  widget = toolkit_.WidgetOf(w);
  toolkit_.PostDeferredRequest(w);
  toolkit_.DestroyWindow(w);
  EXPECT_EQ(toolkit_.WidgetOf(w), nullptr) << "gone for the program at once";
  EXPECT_FALSE(toolkit_.IsWindowEnabled(w));
  EXPECT_EQ(destroyed, 0) << "reported only once the widget is deleted";
  EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed > 0; }, 2000));
  QCoreApplication::processEvents();
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(goneWhenReported);
}

TEST_F(Toolkit, QuitPostedInTheNestedLoopEndsItAndWaitsForTheOuterLoop) {
  const Window w = Make({});
  QMetaObject::invokeMethod(
      qApp, [this] { toolkit_.PostQuit(7); }, Qt::QueuedConnection);
  toolkit_.RunUntilDestroyed(w);
  EXPECT_NE(toolkit_.WidgetOf(w), nullptr) << "the window is still there";
  EXPECT_EQ(toolkit_.RunEventLoop(), 7);
}

TEST_F(Toolkit, NestedLoopEndsWhenItsWindowIsDestroyed) {
  const Window w = Make({});
  QMetaObject::invokeMethod(
      qApp, [this, w] { toolkit_.DestroyWindow(w); }, Qt::QueuedConnection);
  toolkit_.RunUntilDestroyed(w);
  EXPECT_EQ(toolkit_.WidgetOf(w), nullptr);
}

TEST_F(Toolkit, OuterSizeIsTheSizeAskedForFrameIncluded) {
  const Window w = Make({});
  QWidget* widget = toolkit_.WidgetOf(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
  EXPECT_EQ(toolkit_.OuterSize(w), (Size{300, 200}));
  EXPECT_EQ(widget->frameGeometry(), QRect(10, 10, 300, 200));
  toolkit_.SetOuterSize(w, {320, 210});
  EXPECT_EQ(widget->frameGeometry(), QRect(10, 10, 320, 210)) << "keeps its place";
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

}  // namespace
}  // namespace quwei::ui::qt::testing
