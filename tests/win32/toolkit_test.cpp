// The Win32 toolkit's promises, without the application on top: those of toolkit.h that both
// backends keep (ui/toolkit_contract.h), and its own: WM_CLOSE, the keys offered first, a
// window destroyed inside its own creation, the copy of a text, the face colour.
#include "ui/win32/win32_toolkit.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ui/toolkit_contract.h"
#include "ui/win32/soft_breaks.h"
#include "win32/gui_driver.h"
#include "win32/ui_thread.h"

// Requests of at least 64 KiB fail while g_failLarge is set: a text of the test asked for.
bool g_failLarge = false;
void* operator new(std::size_t n) {
  if (g_failLarge && n >= 64 * 1024) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// Freed memory is zeroed in this program, so that a read of it after the free sees zeros rather
// than what was there: a state read after its window took it with it no longer passes unseen.
void operator delete(void* p) noexcept {
  if (p) std::memset(p, 0, _msize(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace quwei::ui::win32 {
namespace {

// Destroys a window of our top-level class when its WM_CREATE comes, inside CreateWindowEx.
LRESULT CALLBACK DestroyOnCreate(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_CREATE) {
    char name[64] = {};
    GetClassNameA(call->hwnd, name, sizeof name);
    if (std::strcmp(name, kTopLevelClass) == 0) ::DestroyWindow(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!win32test::HaveDisplay()) GTEST_SKIP() << "no DISPLAY: windows need an X server";
  }
  Window Create(WindowEvents events) {
    return toolkit.CreateTopLevelWindow(
        {lookup::GbkView("test"), {20, 20}, {300, 200}, Window::None, events});
  }
  Win32Toolkit toolkit;
  std::vector<std::string> log;
};

TEST_F(Win32ToolkitTest, WmCloseIsOnlyReportedAsACloseRequest) {
  WindowEvents events;
  events.onCloseRequest = [&] { log.push_back("close"); };
  events.onDestroyed = [&] { log.push_back("destroyed"); };
  const Window w = Create(events);
  SendMessageA(ToHwnd(w), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(ToHwnd(w))) << "the window closed itself";
  toolkit.DestroyWindow(w);
  EXPECT_FALSE(IsWindow(ToHwnd(w)));
  EXPECT_EQ(log, (std::vector<std::string>{"close", "destroyed"}));
}

TEST_F(Win32ToolkitTest, TabAndEscAndItsRepeatsPressedInOurWindowsGoToOnKeyFirst) {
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
  // Held down: the key's previous state (bit 30) is down.
  PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1 | (1 << 30));
  PostMessageW(box, WM_KEYDOWN, 'A', 1);
  toolkit.PostDeferredRequest(w);
  EXPECT_EQ(toolkit.RunEventLoop(), 0);
  EXPECT_EQ(keys, (std::vector<Key>{Key::Tab, Key::Escape, Key::EscapeRepeat}));
  // The declined Tab and the letter went on to the box, translated to characters.
  EXPECT_EQ(win32test::TextOf(box), "\ta");
  toolkit.DestroyWindow(w);
}

struct OutOfMemory {
  std::size_t bytes;
};
[[noreturn]] void ThrowOutOfMemory(std::size_t bytes) {
  throw OutOfMemory{bytes};
}

// The UTF-16 copy made to set a window's text: the out-of-memory path with the copy's size, and
// the box keeps its text.
TEST_F(Win32ToolkitTest, NoMemoryForTheCopyOfATextTakesTheOutOfMemoryPath) {
  const Window w = Create({});
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {100, 50};
  const Control box = toolkit.CreateControl(w, edit);
  toolkit.SetControlText(box, lookup::GbkView("kept"));
  const std::string text(100000, 'a');
  lookup::SetOutOfMemoryHandler(ThrowOutOfMemory);
  std::size_t reported = 0;
  g_failLarge = true;
  try {
    toolkit.SetControlText(box, lookup::GbkView(text));
  } catch (const OutOfMemory& e) {
    reported = e.bytes;
  }
  g_failLarge = false;
  lookup::SetOutOfMemoryHandler(nullptr);
  EXPECT_EQ(reported, (text.size() + 1) * sizeof(char16_t));
  EXPECT_EQ(toolkit.ControlText(box), "kept");
  toolkit.DestroyWindow(w);
}

TEST_F(Win32ToolkitTest, AWindowDestroyedDuringItsOwnCreationIsReportedOnceAndForgotten) {
  WindowEvents events;
  events.onDestroyed = [&] { log.push_back("destroyed"); };
  const HHOOK hook =
      SetWindowsHookExA(WH_CALLWNDPROC, DestroyOnCreate, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  const Window w = Create(events);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
  if (w != Window::None) EXPECT_FALSE(IsWindow(ToHwnd(w)));
  // The toolkit holds nothing of it: a wait for it returns at once, and a new window works.
  toolkit.RunUntilDestroyed(w);
  const Window next = Create({});
  ASSERT_NE(next, Window::None);
  EXPECT_TRUE(IsWindow(ToHwnd(next)));
  toolkit.DestroyWindow(next);
}

TEST_F(Win32ToolkitTest, ALabelPaintsWithTheFaceColourOfTheMoment) {
  const Window w = Create({});
  ControlSpec label;
  label.kind = ControlKind::Label;
  label.size = {60, 20};
  label.background = Colour::Face();
  const HWND hwnd = ToHwnd(toolkit.CreateControl(w, label));
  toolkit.ShowControl(ToControl(hwnd));
  toolkit.ShowWindow(w);
  // The capture reads the screen, which a busy machine may show the painted window on a little
  // later: each pixel is awaited (up to 3 s), never taken from one early look.
  const auto pixelOnceItIs = [&](COLORREF expected) {
    COLORREF seen = 0;
    for (int i = 0; i < 150; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      UpdateWindow(ToHwnd(w));
      seen = win32test::CaptureClient(hwnd).At(2, 2);
      if (seen == expected) break;
      Sleep(20);
    }
    return seen;
  };
  ASSERT_EQ(pixelOnceItIs(GetSysColor(COLOR_BTNFACE)), GetSysColor(COLOR_BTNFACE));

  const int element = COLOR_BTNFACE;
  const COLORREF before = GetSysColor(COLOR_BTNFACE);
  const COLORREF changed = RGB(10, 120, 200);
  ASSERT_TRUE(SetSysColors(1, &element, &changed));
  const COLORREF seen = pixelOnceItIs(changed);
  SetSysColors(1, &element, &before);
  EXPECT_EQ(seen, changed);
  toolkit.DestroyWindow(w);
}

// Texts cross as UTF-16 in code page 936, whatever the system's: a caption and a control's text
// arrive whole, and what code page 936 cannot hold (Korean, an emoji: one character, two units)
// reads back as one "?" each, as WideCharToMultiByte makes it.
TEST_F(Win32ToolkitTest, TextsCrossInCodePage936OnEverySystem) {
  const Window w = toolkit.CreateTopLevelWindow(
      {lookup::GbkView("\xB9\xD8\xD3\xDA\xA3\xBA"), {20, 20}, {300, 200}, Window::None, {}});
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(w)) == L"关于：");
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {100, 50};
  edit.text = lookup::GbkView("\xB0\xA1(1601) ");
  const Control box = toolkit.CreateControl(w, edit);
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(box)) == L"啊(1601) ");
  toolkit.SetControlText(box, lookup::GbkView("\xD6\xD0\r\n\x80"));  // 中, a line break, €
  EXPECT_TRUE(win32test::WideTextOf(ToHwnd(box)) == L"中\r\n€");
  SetWindowTextW(ToHwnd(box), L"a한🙂啊\r\n");
  EXPECT_EQ(toolkit.ControlText(box), "a??\xB0\xA1\r\n");
  toolkit.SetControlText(box, lookup::GbkView(""));
  EXPECT_EQ(toolkit.ControlText(box), "");
  toolkit.DestroyWindow(w);
}

// The results box wraps only at the spaces between entries, never between a character and its
// code as the box's own rule does; the text reads back as set, with no line break added.
// In both fonts of the main window, each at a few widths.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// A box of entries fills its own lines: each ends after a space, none is cut again by the
// control (which would leave a short line of one entry), and the text read back or copied has
// none of the breaks put in.
TEST_F(Win32ToolkitTest, ABoxOfEntriesWrapsOnlyAtSpaces) {
  const Window w = Create({});
  lookup::GbkText entries;  // 啊(1601) 阿(1602) ... for 300 characters of zones 16 to 19
  for (int k = 0; k < 300; ++k) {
    const int zone = 16 + k / 94, position = 1 + k % 94;
    char entry[16];
    std::snprintf(entry, sizeof entry, "%c%c(%02d%02d) ", 0xA0 + zone, 0xA0 + position, zone,
                  position);
    entries += entry;
  }
  const std::wstring wide = win32test::Wide(entries);
  for (const FontSpec& font :
       {FontSpec{lookup::GbkView("\xBF\xAC\xCC\xE5_GB2312"), -19},  // 楷体_GB2312
        FontSpec{lookup::GbkView("\xCB\xCE\xCC\xE5"), -16}}) {      // 宋体
    for (const int width : {568, 301, 150}) {
      SCOPED_TRACE(::testing::Message() << font.height << " at " << width);
      ControlSpec edit;
      edit.kind = ControlKind::EditBox;
      edit.size = {width, 200};
      edit.readOnly = true;
      edit.wrapsOnlyAtSpaces = true;
      edit.verticalScrollBar = true;
      edit.font = toolkit.MakeFont(font);
      const Control box = toolkit.CreateControl(w, edit);
      toolkit.SetControlText(box, lookup::GbkView(entries));
      const HWND hwnd = ToHwnd(box);
      const std::vector<std::wstring> lines = win32test::LinesOf(hwnd);
      ASSERT_GT(lines.size(), 30u);
      std::wstring joined;
      std::size_t longest = 0;
      for (const std::wstring& line : lines) longest = std::max(longest, line.size());
      for (std::size_t line = 0; line < lines.size(); ++line) {
        joined += lines[line];
        if (line + 1 == lines.size()) break;
        // After a space, or at one: where an entry and its space are wider than the line (the
        // narrowest box here), the entry ends the line and its space begins the next.
        EXPECT_TRUE(lines[line].back() == L' ' || lines[line + 1].front() == L' ')
            << "line " << line << " ends inside an entry";
        EXPECT_GE(lines[line].size() + 8, longest) << "line " << line << " was cut again";
      }
      EXPECT_EQ(joined, wide);
      EXPECT_EQ(toolkit.ControlText(box), entries);
      EXPECT_EQ(win32test::WideTextOf(hwnd), wide);

      // A copy from inside the second line to inside the fourth: the text between, whole.
      std::size_t second = lines[0].size(), fourth = second + lines[1].size() + lines[2].size();
      const auto shownAt = [&](int line, int offset) {
        return static_cast<DWORD>(SendMessageW(hwnd, EM_LINEINDEX, line, 0) + offset);
      };
      SendMessageW(hwnd, EM_SETSEL, shownAt(1, 2), shownAt(3, 5));
      SendMessageW(hwnd, WM_COPY, 0, 0);
      EXPECT_EQ(ClipboardText(), wide.substr(second + 2, fourth + 5 - (second + 2)));
      SendMessageW(hwnd, EM_SETSEL, 0, -1);
      SendMessageW(hwnd, WM_COPY, 0, 0);
      EXPECT_EQ(ClipboardText(), wide);
    }
  }
  toolkit.DestroyWindow(w);
}

// The same procedure moves the caret: Ctrl+Right to the start of the next entry, Ctrl+Left back
// to the start of this one or the one before.
TEST_F(Win32ToolkitTest, CtrlArrowsInABoxOfEntriesStepFromEntryToEntry) {
  WindowEvents events;
  events.onDeferredRequest = [&] { toolkit.PostQuit(0); };
  const Window w = Create(events);
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.size = {280, 100};
  edit.readOnly = true;
  edit.wrapsOnlyAtSpaces = true;
  edit.text = lookup::GbkView("\xB0\xA1(1601) \xB0\xA2(1602) \xB0\xA3(1603) ");
  const HWND box = ToHwnd(toolkit.CreateControl(w, edit));
  BYTE keys[256];
  GetKeyboardState(keys);
  const auto press = [&](WORD vk) {
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(box, WM_KEYDOWN, vk, 1);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
    DWORD start = 0, end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end);
  };
  SendMessageW(box, EM_SETSEL, 0, 0);
  std::vector<int> carets;
  for (int i = 0; i < 3; ++i) carets.push_back(press(VK_RIGHT));
  SendMessageW(box, EM_SETSEL, 12, 12);  // inside the second entry's code
  carets.push_back(press(VK_LEFT));
  carets.push_back(press(VK_LEFT));
  EXPECT_EQ(carets, (std::vector<int>{8, 16, 24, 8, 0}));
  toolkit.DestroyWindow(w);
}

// Moved to a screen of twice the DPI: the window takes the rectangle Windows suggests, its
// controls their 96-DPI places and fonts scaled; back at 96 DPI everything is as created.
TEST_F(Win32ToolkitTest, ADpiChangeRelaysTheControlsAndTheirFonts) {
  const Window w = Create({});
  const Font song = toolkit.MakeFont({lookup::GbkView("\xCB\xCE\xCC\xE5"), -16});  // 宋体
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

// The failure box: owned by the window it is about and modal to it, the caption, the icon of its
// kind, one button; the path shown whole, in a script code page 936 cannot hold. Esc and Enter each
// close it, and the window is enabled again.
TEST_F(Win32ToolkitTest, TheFailureBoxIsOwnedByItsWindowCopiesWithCtrlCAndEscAndEnterCloseIt) {
  const Window w = Create({});
  toolkit.ShowWindow(w);
  const HWND owner = ToHwnd(w);
  // A failure has the error icon; a notice (no history yet) the information icon.
  const std::pair<WORD, BoxKind> cases[] = {{VK_ESCAPE, BoxKind::kError},
                                            {VK_RETURN, BoxKind::kInformation}};
  for (const auto& [key, kind] : cases) {
    SCOPED_TRACE(key);
    const HICON icon =
        LoadIconW(nullptr, MAKEINTRESOURCEW(kind == BoxKind::kError ? 32513 : 32516));
    std::vector<std::string> wrong;
    std::wstring line;
    std::thread user([&] {
      HWND box = nullptr;
      if (!win32test::WaitFor([&] {
            return (box = win32test::FindTopLevel(GetCurrentProcessId(), "#32770",
                                                  "\xB4\xED\xCE\xF3")) != nullptr;
          })) {
        wrong.push_back("no box");
        return;
      }
      if (GetWindow(box, GW_OWNER) != owner) wrong.push_back("owner");
      if (::IsWindowEnabled(owner)) wrong.push_back("the owner takes input");
      int buttons = 0;
      for (HWND c : win32test::ChildrenTopToBottom(box)) {
        const std::string cls = win32test::ClassOf(c);
        if (_stricmp(cls.c_str(), "Button") == 0) ++buttons;
        if (_stricmp(cls.c_str(), "Static") == 0 &&
            (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0)) != icon) {
          wrong.push_back("icon");
        }
        if (_stricmp(cls.c_str(), "Static") == 0 &&
            (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON &&
            !win32test::WideTextOf(c).empty()) {
          line = win32test::WideTextOf(c);
        }
      }
      if (buttons != 1) wrong.push_back("buttons");
      SetForegroundWindow(box);
      // Ctrl+C copies the box as Windows' own message box does: caption, line and button
      // between dividing lines, the path whole.
      std::wstring button;
      for (HWND c : win32test::ChildrenTopToBottom(box)) {
        if (_stricmp(win32test::ClassOf(c).c_str(), "Button") == 0)
          button = win32test::WideTextOf(c);
      }
      std::erase(button, L'&');
      const std::wstring divider = L"---------------------------\r\n";
      const std::wstring expected = divider + L"错误\r\n" + divider +
                                    L"保存失败：C:\\한국\\allbak.txt\r\n" + divider + button +
                                    L"   \r\n" + divider;
      if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
      }
      win32test::PressKey('C', false, false, /*control=*/true);
      if (!win32test::WaitFor([&] { return ClipboardText() == expected; })) {
        wrong.push_back("Ctrl+C copied " + win32test::Gbk(ClipboardText()));
      }
      win32test::PressKey(key);
      if (!win32test::WaitFor([&] { return !IsWindow(box); })) wrong.push_back("not closed");
    });
    toolkit.ShowFailureBox(w, lookup::GbkView("\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xBA"),
                           lookup::Utf8PathView("C:\\\xED\x95\x9C\xEA\xB5\xAD\\allbak.txt"),
                           lookup::GbkView("\xB4\xED\xCE\xF3"), kind);
    user.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_EQ(line, L"保存失败：C:\\한국\\allbak.txt");
    EXPECT_TRUE(::IsWindowEnabled(owner));
  }
  toolkit.DestroyWindow(w);
}

TEST_F(Win32ToolkitTest, TheBusyPointerIsShownUntilItIsTakenAway) {
  const HCURSOR wait = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // IDC_WAIT
  toolkit.SetBusyPointer(true);
  EXPECT_EQ(GetCursor(), wait);
  toolkit.SetBusyPointer(false);
  EXPECT_NE(GetCursor(), wait);
}

// The line filling on its own, with every character one unit wide.
struct FillCase {
  std::u16string_view text;
  int width;
  std::u16string_view shown;  // "|" for each soft break
};

TEST(FillLines, BreaksAfterSpacesWhereTheNextWordDoesNotFit) {
  const FillCase cases[] = {
      {u"", 4, u""},
      {u"ab c", 4, u"ab c"},              // fits exactly
      {u"ab cd ef", 5, u"ab |cd ef"},     // the space stays at the end of its line
      {u"abcdefgh", 3, u"abc|def|gh"},    // a word wider than a line, cut where it is full
      {u"ab cdefgh", 3, u"ab |cde|fgh"},  //
      {u"a     b", 3, u"a  |   |b"},      // a run of spaces breaks where the line is full
      {u"ab cd\r\nef gh", 3, u"ab |cd\r\nef |gh"},  // a line break of the text starts a line
      {u"ab cd\nef gh", 3, u"ab |cd\nef |gh"},
      {u"\r\n\r\nab cd", 3, u"\r\n\r\nab |cd"},
      {u"ab \r\n", 3, u"ab \r\n"},     // no break before a line break
      {u"abc \r\n", 3, u"abc| \r\n"},  // a space that does not fit begins the next line
  };
  for (const FillCase& c : cases) {
    std::vector<int> extents(c.text.size());
    for (std::size_t i = 0; i < extents.size(); ++i) extents[i] = static_cast<int>(i) + 1;
    const FilledLines filled = FillLines(c.text, extents, c.width);
    std::u16string expected;
    std::vector<std::size_t> breaks;
    for (char16_t ch : c.shown) {
      if (ch == u'|') {
        breaks.push_back(expected.size());
        expected += kSoftBreak;
      } else {
        expected += ch;
      }
    }
    const std::string name(c.text.begin(), c.text.end());
    EXPECT_TRUE(filled.shown == expected) << name;
    EXPECT_EQ(filled.breaks, breaks) << name;
    // Every position of the filled text stands for one of the text; a break for its line's end.
    std::u16string back;
    for (std::size_t i = 0; i < filled.shown.size(); ++i) {
      if (TextPosition(filled.breaks, i + 1) > TextPosition(filled.breaks, i))
        back += filled.shown[i];
    }
    EXPECT_TRUE(back == c.text) << name;
  }
}

TEST(FillLines, APositionInsideABreakStandsForTheEndOfItsLine) {
  const std::vector<std::size_t> breaks{3, 9};  // "ab |cd |ef": "ab \r\r\ncd \r\r\nef"
  const std::size_t expected[] = {0, 1, 2, 3, 3, 3, 3, 4, 5, 6, 6, 6, 6, 7, 8};
  for (std::size_t shown = 0; shown < std::size(expected); ++shown) {
    EXPECT_EQ(TextPosition(breaks, shown), expected[shown]) << shown;
  }
}

}  // namespace
}  // namespace quwei::ui::win32

namespace quwei::ui::testing {
namespace {

struct Win32Backend {
  static bool Available() { return win32test::HaveDisplay(); }
  Toolkit& toolkit() { return win32; }
  // A window being destroyed is hidden first; its handle stays valid until WM_NCDESTROY is over.
  bool Exists(Window w) {
    const HWND hwnd = win32::ToHwnd(w);
    return IsWindow(hwnd) && IsWindowVisible(hwnd);
  }
  void Later(std::function<void()> f) { later.Post(std::move(f)); }
  // Posted, with Ctrl down in this thread's key state; the event loop takes it as it takes
  // typed keys, and the character it translates to, before the quit.
  void PressCtrlEnter(Control box, bool repeat) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    const LPARAM previouslyDown = repeat ? LPARAM{1} << 30 : 0;
    PostMessageW(win32::ToHwnd(box), WM_KEYDOWN, VK_RETURN, 1 | previouslyDown);
    win32.PostQuit(0);
    win32.RunEventLoop();
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
  }
  bool PumpUntil(const std::function<bool()>& condition) {
    return win32test::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return condition();
        },
        std::chrono::milliseconds(2000));
  }
  win32::Win32Toolkit win32;
  win32test::UiThread later;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ToolkitContract, Win32Backend);

}  // namespace quwei::ui::testing
