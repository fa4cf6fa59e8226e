// The Win32 toolkit's own promises, without the application on top: the nested loop and the
// quit message, the deferred request, the close request and the report of a destruction.
#include "ui/win32/win32_toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/gui_driver.h"

namespace quwei::ui::win32 {
namespace {

class Win32ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!win32test::HaveDisplay()) GTEST_SKIP() << "no DISPLAY: windows need an X server";
  }
  Window Create(WindowEvents events) {
    return toolkit.CreateTopLevelWindow({"test", {20, 20}, {300, 200}, Window::None, events});
  }
  Win32Toolkit toolkit;
  std::vector<std::string> log;
};

TEST_F(Win32ToolkitTest, AQuitMessageEndsTheNestedLoopAndStaysQueuedForTheOuterLoop) {
  const Window w = Create({});
  ASSERT_NE(w, Window::None);
  toolkit.PostQuit(7);
  toolkit.RunUntilDestroyed(w);
  EXPECT_TRUE(IsWindow(ToHwnd(w)));
  EXPECT_EQ(toolkit.RunEventLoop(), 7);
  toolkit.DestroyWindow(w);
}

TEST_F(Win32ToolkitTest, TheNestedLoopEndsWhenItsWindowIsDestroyedAndLeavesNoQuit) {
  Window w = Window::None;
  WindowEvents events;
  events.onDeferredRequest = [&] { toolkit.DestroyWindow(w); };
  events.onDestroyed = [&] { log.push_back("destroyed"); };
  w = Create(events);
  toolkit.PostDeferredRequest(w);
  toolkit.RunUntilDestroyed(w);
  EXPECT_FALSE(IsWindow(ToHwnd(w)));
  EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Win32ToolkitTest, TheDeferredRequestIsTakenAfterWhatIsQueuedBeforeIt) {
  Window w = Window::None;
  WindowEvents events;
  events.onCloseRequest = [&] { log.push_back("close"); };
  events.onDeferredRequest = [&] {
    log.push_back("deferred");
    toolkit.PostQuit(3);
  };
  w = Create(events);
  PostMessageA(ToHwnd(w), WM_CLOSE, 0, 0);
  toolkit.PostDeferredRequest(w);
  EXPECT_TRUE(log.empty()) << "the request ran at once";
  EXPECT_EQ(toolkit.RunEventLoop(), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"close", "deferred"}));
  toolkit.DestroyWindow(w);
}

TEST_F(Win32ToolkitTest, ACloseRequestIsOnlyReportedAndDestructionIsReportedOnce) {
  WindowEvents events;
  events.onCloseRequest = [&] { log.push_back("close"); };
  events.onDestroyed = [&] { log.push_back("destroyed"); };
  const Window w = Create(events);
  SendMessageA(ToHwnd(w), WM_CLOSE, 0, 0);
  toolkit.RequestClose(w);
  EXPECT_TRUE(IsWindow(ToHwnd(w))) << "the window closed itself";
  toolkit.DestroyWindow(w);
  EXPECT_FALSE(IsWindow(ToHwnd(w)));
  EXPECT_EQ(log, (std::vector<std::string>{"close", "close", "destroyed"}));
}

TEST_F(Win32ToolkitTest, TabAndEscPressedInOurWindowsGoToOnKeyFirst) {
  Window w = Window::None;
  std::vector<Key> keys;
  WindowEvents events;
  events.onKey = [&](Key key) {
    keys.push_back(key);
    return key == Key::Escape;  // Tab is declined, so the edit box gets it
  };
  events.onDeferredRequest = [&] { toolkit.PostQuit(0); };
  w = Create(events);
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {100, 50};
  const HWND box = ToHwnd(toolkit.CreateControl(w, edit));
  PostMessageW(box, WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageW(box, WM_KEYDOWN, 'A', 1);
  toolkit.PostDeferredRequest(w);
  EXPECT_EQ(toolkit.RunEventLoop(), 0);
  EXPECT_EQ(keys, (std::vector<Key>{Key::Tab, Key::Escape}));
  // The declined Tab and the letter went on to the box, translated to characters.
  EXPECT_EQ(win32test::TextOf(box), "\ta");
  toolkit.DestroyWindow(w);
}

}  // namespace
}  // namespace quwei::ui::win32
