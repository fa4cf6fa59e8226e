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

// Texts cross as UTF-16 in code page 936, whatever the system's: a caption and a control's text
// arrive whole, and what code page 936 cannot hold (Korean, an emoji: one character, two units)
// reads back as one "?" each, as WideCharToMultiByte makes it.
TEST_F(Win32ToolkitTest, TextsCrossInCodePage936OnEverySystem) {
  const Window w = toolkit.CreateTopLevelWindow(
      {"\xB9\xD8\xD3\xDA\xA3\xBA", {20, 20}, {300, 200}, Window::None, {}});
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(w)) == L"关于：");
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {100, 50};
  edit.text = "\xB0\xA1(1601) ";
  const Control box = toolkit.CreateControl(w, edit);
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(box)) == L"啊(1601) ");
  toolkit.SetControlText(box, "\xD6\xD0\r\n\x80");  // 中, a line break, €
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(box)) == L"中\r\n€");
  SetWindowTextW(ToHwnd(box), L"a한🙂啊\r\n");
  EXPECT_EQ(toolkit.ControlText(box), "a??\xB0\xA1\r\n");
  toolkit.SetControlText(box, "");
  EXPECT_EQ(toolkit.ControlText(box), "");
  toolkit.DestroyWindow(w);
}

// Moved to a screen of twice the DPI: the window takes the rectangle Windows suggests, its
// controls their 96-DPI places and fonts scaled; back at 96 DPI everything is as created.
TEST_F(Win32ToolkitTest, ADpiChangeRelaysTheControlsAndTheirFonts) {
  const Window w = Create({});
  const Font song = toolkit.CreateFont({"\xCB\xCE\xCC\xE5", -16});  // 宋体
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.position = {10, 20};
  edit.size = {100, 50};
  edit.font = song;
  const HWND box = ToHwnd(toolkit.CreateControl(w, edit));
  ControlSpec button;
  button.position = {5, 80};
  button.size = {80, 24};
  const HWND push = ToHwnd(toolkit.CreateControl(w, button));
  const HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW stockFont{};
  GetObjectW(stock, sizeof stockFont, &stockFont);
  const auto fontOf = [](HWND h) {
    return reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  };
  const auto rectOf = [](HWND h) {
    const RECT r = win32test::ClientRectInParent(h);
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };

  RECT suggested{100, 120, 700, 520};
  SendMessageW(ToHwnd(w), WM_DPICHANGED, MAKEWPARAM(192, 192),
               reinterpret_cast<LPARAM>(&suggested));
  RECT outer;
  GetWindowRect(ToHwnd(w), &outer);
  EXPECT_EQ(std::vector<LONG>({outer.left, outer.top, outer.right, outer.bottom}),
            std::vector<LONG>({100, 120, 700, 520}));
  EXPECT_EQ(toolkit.OuterSize(w), (Size{300, 200}));  // in 96-DPI pixels
  EXPECT_EQ(rectOf(box), std::vector<LONG>({20, 40, 220, 140}));
  EXPECT_EQ(rectOf(push), std::vector<LONG>({10, 160, 170, 208}));
  EXPECT_EQ(win32test::FontOf(box).lfHeight, -32);
  EXPECT_TRUE(std::wstring_view(win32test::FontOf(box).lfFaceName) == L"宋体");
  EXPECT_NE(fontOf(push), stock);
  EXPECT_EQ(win32test::FontOf(push).lfHeight, 2 * stockFont.lfHeight);

  SendMessageW(ToHwnd(w), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(rectOf(box), std::vector<LONG>({10, 20, 110, 70}));
  EXPECT_EQ(fontOf(box), reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(song)));
  EXPECT_EQ(fontOf(push), stock);
  toolkit.DestroyWindow(w);
}

}  // namespace
}  // namespace quwei::ui::win32
