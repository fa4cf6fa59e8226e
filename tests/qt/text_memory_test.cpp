// The Qt backend's copies of texts when memory runs out at any one of them: an allocator that
// fails the k-th large request, for every k, reaches the cases that a limit on the address space
// cannot (a small copy made after a larger one succeeded). Every failure must end in the
// out-of-memory handler with the size of the text it was for; none may unwind past the backend.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <new>
#include <string>

#include "common/failing_allocator.h"
#include "lookup/text.h"
#include "ui/qt/qt_toolkit.h"

namespace quwei::ui::qt {
namespace {

struct OutOfMemory {
  std::size_t bytes;
};
[[noreturn]] void ThrowOutOfMemory(std::size_t bytes) {
  throw OutOfMemory{bytes};
}

class TextMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    lookup::SetOutOfMemoryHandler(ThrowOutOfMemory);
    window_ = toolkit_.CreateTopLevelWindow(
        {lookup::GbkView("box"), {0, 0}, {600, 300}, Window::None, {}});
    for (const bool readOnly : {false, true}) {
      ControlSpec box;
      box.kind = ControlKind::EditBox;
      box.size = {560, 120};
      box.readOnly = readOnly;
      box.verticalScrollBar = true;
      (readOnly ? results_ : input_) = toolkit_.CreateControl(window_, box);
    }
  }
  void TearDown() override {
    quwei::testing::FailLargeRequest(0);
    lookup::SetOutOfMemoryHandler(nullptr);
  }

  // Runs `action` with the k-th large request failing, for k = 1, 2, ... until a run needs
  // fewer; each failure must reach the handler, naming the size of what was asked.
  template <typename Action>
  void FailEachRequestOf(const char* what, Action action) {
    for (long k = 1;; ++k) {
      quwei::testing::FailLargeRequest(k);
      try {
        action();
      } catch (const OutOfMemory& e) {
        const std::size_t failed = quwei::testing::FailedRequest();
        quwei::testing::FailLargeRequest(0);
        ASSERT_NE(failed, 0u) << what << ", k = " << k << ": no request failed";
        // A string asks for its terminator too.
        EXPECT_LE(e.bytes, failed) << what << ", k = " << k;
        EXPECT_GE(e.bytes + 2, failed) << what << ", k = " << k;
        continue;
      } catch (const std::bad_alloc&) {
        quwei::testing::FailLargeRequest(0);
        FAIL() << what << ", k = " << k << ": std::bad_alloc went past the backend";
      }
      quwei::testing::FailLargeRequest(0);
      EXPECT_GT(k, 1) << what << ": no large request was made";
      return;
    }
  }

  QtToolkit toolkit_;
  Window window_ = Window::None;
  Control input_ = Control::None, results_ = Control::None;
};

// 啊 100,000 times: 200,000 bytes of GBK, as many of UTF-16.
const lookup::GbkText kText = [] {
  lookup::GbkText t;
  for (int i = 0; i < 100000; ++i) t += "\xB0\xA1";
  return t;
}();

TEST_F(TextMemory, SettingEitherBoxReachesTheHandlerAtEveryRequest) {
  FailEachRequestOf("results box",
                    [&] { toolkit_.SetControlText(results_, lookup::GbkView(kText)); });
  EXPECT_EQ(toolkit_.ControlText(results_), kText);
  FailEachRequestOf("input box", [&] { toolkit_.SetControlText(input_, lookup::GbkView(kText)); });
  EXPECT_EQ(toolkit_.ControlText(input_), kText);
}

TEST_F(TextMemory, ReadingATypedTextReachesTheHandlerAtEveryRequest) {
  toolkit_.SetControlText(input_, lookup::GbkView(kText));
  toolkit_.ShowControl(input_);
  toolkit_.ShowWindow(window_);
  // Typed: the box's own copy of what was set no longer holds, the text is read from the box.
  QWidget* box = toolkit_.WidgetOf(input_);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(box, 'x');
  FailEachRequestOf("reading", [&] { (void)toolkit_.ControlText(input_); });
  EXPECT_EQ(toolkit_.ControlText(input_), kText + "x");
}

}  // namespace
}  // namespace quwei::ui::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
