// The main window and the About window as a user meets them: real windows of the Win32 toolkit
// under Wine, real key strokes and clicks, the application running in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "lookup/query.h"
#include "ui/layouts.h"
#include "ui/texts.h"
#include "ui/window_behaviour.h"
#include "win32/app_session.h"

namespace quwei::win32test {
namespace {

namespace text = ui::text;
using ui::testing::Key;
using ui::win32::kHiddenClass;
using ui::win32::kLabelClass;
using ui::win32::kTopLevelClass;

constexpr char kA1A2[] = "\xB0\xA1\xB0\xA2";                      // 啊阿
constexpr char kA1A2Result[] = "\xB0\xA1(1601) \xB0\xA2(1602) ";  // 啊(1601) 阿(1602)

constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL |
                             ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP |
                               BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the window tests need an X server";
  }
  // Runs `scenario` against the application; Run() must give 0.
  void RunApp(const std::function<void(AppSession&)>& scenario) {
    EXPECT_EQ(session.Run(scenario), 0);
  }
  AppSession session;
};

using MainWindow = GuiTest;
using AboutWindow = GuiTest;

bool FocusIs(HWND expected) {
  return FocusOfThreadOf(expected) == expected;
}

// Waits for the focus to reach `control`.
bool WaitForFocusAfter(HWND control) {
  return WaitFor([&] { return FocusIs(control); }, 5000ms);
}

// Puts the text `gbk` on the clipboard, as another program copying it would (in Unicode).
void SetClipboardGbk(HWND owner, std::string_view gbk) {
  const std::wstring wide = Wide(gbk);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  auto* p = static_cast<wchar_t*>(GlobalLock(memory));
  std::memcpy(p, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

std::string ClipboardGbk(HWND owner) {
  std::string text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    text = Gbk(static_cast<const wchar_t*>(GlobalLock(h)));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// Copies with `copy` (a key stroke, a menu item) and waits for the clipboard to hold `expected`;
// what it last held goes to `held`. The clipboard is opened to look only after each change: a
// copy opens it too, and a copy made while another has it open (this thread, or Wine's clipboard
// manager answering the change before) is dropped, on Windows as in Wine. A copy that changed
// nothing is asked for again, as a lost click is: a second copy cannot undo the first.
bool CopyFor(HWND owner, const std::function<void()>& copy, const std::string& expected,
             std::string& held) {
  held = ClipboardGbk(owner);
  held.insert(0, "(unchanged: ").push_back(')');
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::fprintf(stderr, "copy repeated: the clipboard did not change\n");
    DWORD seen = GetClipboardSequenceNumber();
    copy();
    if (WaitFor(
            [&] {
              const DWORD now = GetClipboardSequenceNumber();
              if (now == seen) return false;
              seen = now;
              held = ClipboardGbk(owner);
              return held == expected;
            },
            4000ms)) {
      return true;
    }
  }
  return false;
}
bool CopyFor(HWND owner, const std::string& expected, std::string& held) {
  const auto ctrlC = [] { PressKey('C', false, false, /*control=*/true); };
  return CopyFor(owner, ctrlC, expected, held);
}

// Types `text` into `edit` as key strokes, after giving it the focus with a click; repeats the
// strokes that the X layer lost (the box's text is compared with what is expected).
void TypeInto(HWND edit, std::wstring_view text) {
  const std::string before = TextOf(edit);
  const std::string expected = before + Gbk(text);
  if (!FocusIs(edit)) Click(edit);
  ASSERT_TRUE(WaitForFocusAfter(edit));
  TypeUnicode(text);
  ASSERT_TRUE(WaitFor([&] { return TextOf(edit) == expected; }))
      << "typed text did not arrive: " << TextOf(edit);
}

// Clicks `button` and waits for `effect`; a click lost at the X layer is repeated, so the
// effect must be one a second click cannot undo.
bool ClickFor(HWND button, const std::function<bool()>& effect) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::fprintf(stderr, "click on \"%s\" repeated\n", TextOf(button).c_str());
    Click(button);
    if (WaitFor(effect, 4000ms)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The main window as created.

TEST_F(MainWindow, FrameCaptionSizePlaceAndClass) {
  RunApp([](AppSession& s) {
    HWND w = s.Main();
    EXPECT_EQ(TextOf(w), "MorvaneVer1.0");
    ExpectCentredWithOuterSize(w, 587, 441);

    const auto style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_VISIBLE),
              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_VISIBLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD |
                       WS_DISABLED | WS_VSCROLL | WS_HSCROLL),
              0u);
    // The system adds WS_EX_WINDOWEDGE to every window with a caption; nothing else is there.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE, 0u);
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
    EXPECT_EQ(GetMenu(w), nullptr);
    EXPECT_TRUE(WaitFor([&] { return ActiveOfThreadOf(w) == w; })) << "not active at start";

    // The system menu keeps Move and Close. (Which items are greyed is worked out from the
    // style bits above when the menu opens.)
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));

    EXPECT_EQ(ClassOf(w), kTopLevelClass);
    EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));

    // The class icon is the program's icon: 32 x 32 with 256 colours.
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrA(w, GCLP_HICON));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    const HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(3));  // RT_ICON
    ASSERT_NE(res, nullptr);
    const auto* header =
        static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(nullptr, res)));
    EXPECT_EQ(header->biWidth, 32);
    EXPECT_EQ(header->biBitCount, 8);
  });
}

// What each kind of control is made as: its window class, style and extended style.
struct MadeAs {
  const char* className;
  DWORD style;
  DWORD exStyle;
};
MadeAs MadeAsFor(const ui::ControlLayout& c) {
  switch (c.kind) {
    case ui::ControlKind::Button:
      return {"Button", kButtonStyle, 0};
    case ui::ControlKind::Label:
      return {kLabelClass, kLabelStyle, 0};
    case ui::ControlKind::EditBox:
      return {"Edit", kEditStyle | (c.readOnly ? static_cast<DWORD>(ES_READONLY) : 0u),
              WS_EX_CLIENTEDGE};
  }
  return {"?", 0, 0};
}

// Where `control` stands in its parent's client area is its rectangle in the layout.
void ExpectPlaceOf(HWND control, const ui::ControlLayout& c) {
  const RECT r = ClientRectInParent(control);
  EXPECT_EQ(r.left, c.position.x);
  EXPECT_EQ(r.top, c.position.y);
  EXPECT_EQ(r.right, c.position.x + c.size.width);
  EXPECT_EQ(r.bottom, c.position.y + c.size.height);
}

TEST_F(MainWindow, ElevenControlsInLayoutOrder) {
  const std::span<const ui::ControlLayout> controls = ui::MainWindowLayout().controls;
  RunApp([&](AppSession& s) {
    const std::vector<HWND> children = ChildrenTopToBottom(s.Main());
    ASSERT_EQ(children.size(), controls.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const ui::ControlLayout& e = controls[i];
      const MadeAs made = MadeAsFor(e);
      SCOPED_TRACE(e.name);
      HWND c = children[i];
      EXPECT_EQ(c, s.MainControl(e.name)) << "z-order position " << i;
      EXPECT_STRCASEEQ(ClassOf(c).c_str(), made.className);
      ExpectPlaceOf(c, e);
      EXPECT_EQ(TextOf(c), e.text.view());
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)), made.style);
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(c, GWL_EXSTYLE)), made.exStyle);
      const int id = GetDlgCtrlID(c);
      EXPECT_NE(id, IDOK);
      EXPECT_NE(id, IDCANCEL);
      EXPECT_EQ(GetParent(c), s.Main());
    }
  });
}

struct ExpectedFont {
  const char* name;
  std::string_view face;  // empty: the default GUI font itself
  int height;
};

TEST_F(MainWindow, FontsOfTheControls) {
  const ExpectedFont expected[] = {
      {"标签1", text::kSongFace, -16},
      {"标签2", text::kSongFace, -16},
      {"编辑框1", text::kSongFace, -16},
      {"编辑框3", text::kKaiFace, -19},
      {"标签3", "", 0},
      {"按钮1", "", 0},
      {"按钮2", "", 0},
      {"按钮3", "", 0},
      {"按钮4", "", 0},
      {"按钮5", "", 0},
      {"按钮6", "", 0},
  };
  RunApp([&](AppSession& s) {
    for (const ExpectedFont& e : expected) {
      SCOPED_TRACE(e.name);
      HWND c = s.MainControl(e.name);
      const LRESULT font = SendMessageA(c, WM_GETFONT, 0, 0);
      if (e.face.empty()) {
        EXPECT_EQ(font, reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
        continue;
      }
      const LOGFONTW lf = FontOf(c);
      EXPECT_TRUE(std::wstring_view(lf.lfFaceName) == Wide(e.face)) << Gbk(lf.lfFaceName);
      EXPECT_EQ(lf.lfHeight, e.height);
      EXPECT_EQ(lf.lfWidth, 0);
      EXPECT_EQ(lf.lfEscapement, 0);
      EXPECT_EQ(lf.lfOrientation, 0);
      EXPECT_EQ(lf.lfWeight, 400);
      EXPECT_EQ(lf.lfItalic, 0);
      EXPECT_EQ(lf.lfUnderline, 0);
      EXPECT_EQ(lf.lfStrikeOut, 0);
      EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
      EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
      EXPECT_EQ(lf.lfClipPrecision, CLIP_DEFAULT_PRECIS);
      EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
      EXPECT_EQ(lf.lfPitchAndFamily, DEFAULT_PITCH | FF_DONTCARE);
    }
  });
}

TEST_F(MainWindow, ColoursOfTheEditBoxes) {
  RunApp([](AppSession& s) {
    // The input box is editable and asks with WM_CTLCOLOREDIT, the read-only results box with
    // WM_CTLCOLORSTATIC.
    const GivenColours input = ColoursGiven(s.MainControl("编辑框1"), WM_CTLCOLOREDIT);
    EXPECT_EQ(input.text, RGB(0, 0, 0));
    EXPECT_EQ(input.background, RGB(255, 255, 255));
    ASSERT_TRUE(input.gotBrush);
    EXPECT_EQ(input.brush, RGB(255, 255, 255));

    const GivenColours results = ColoursGiven(s.MainControl("编辑框3"), WM_CTLCOLORSTATIC);
    EXPECT_EQ(results.text, RGB(255, 0, 0));
    EXPECT_EQ(results.background, RGB(255, 255, 255));
    ASSERT_TRUE(results.gotBrush);
    EXPECT_EQ(results.brush, RGB(255, 255, 255));
  });
}

// The bounding box of the pixels of `p` that differ from `background`.
RECT InkBox(const Pixels& p, COLORREF background) {
  RECT box{p.width, p.height, -1, -1};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.At(x, y) == background) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  return box;
}

TEST_F(MainWindow, LabelsPaintDarkTextLeftAlignedAndCentredOnTheFaceColour) {
  RunApp([](AppSession& s) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const char* name : {"标签1", "标签2", "标签3"}) {
      SCOPED_TRACE(name);
      HWND label = s.MainControl(name);
      // Filled with the face colour (no border), with text on it.
      Pixels p;
      EXPECT_TRUE(WaitFor([&] {
        p = CaptureClient(label);
        return p.At(0, 0) == face && p.At(p.width - 1, p.height - 1) == face &&
               InkBox(p, face).right > 0;
      })) << "not painted as expected";
      const RECT ink = InkBox(p, face);
      EXPECT_LE(ink.left, 2) << "left-aligned";
      // The ink lies in the text cell that DT_VCENTER puts in the middle of the label.
      const HDC dc = GetDC(label);
      const HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      const int cellTop = (p.height - tm.tmHeight) / 2;
      EXPECT_GE(ink.top, cellTop - 1) << "vertically centred";
      EXPECT_LE(ink.bottom, cellTop + tm.tmHeight + 1) << "vertically centred";
      EXPECT_LE(ink.right, p.width) << "one line";
      // The darkest pixel is black text.
      int darkest = 255 * 3;
      for (COLORREF c : p.rgb)
        darkest = std::min(darkest, GetRValue(c) + GetGValue(c) + GetBValue(c));
      EXPECT_LT(darkest, 3 * 80);
    }
  });
}

TEST_F(MainWindow, EditBoxesHaveNoLengthLimitOfTheirOwn) {
  RunApp([](AppSession& s) {
    HWND input = s.MainControl("编辑框1");
    HWND results = s.MainControl("编辑框3");
    EXPECT_GT(static_cast<unsigned long>(SendMessageA(input, EM_GETLIMITTEXT, 0, 0)),
              0x7FFFFFFEul - 1);
    EXPECT_GT(static_cast<unsigned long>(SendMessageA(results, EM_GETLIMITTEXT, 0, 0)),
              0x7FFFFFFEul - 1);
    // 40,000 characters (in lines, which the box wraps fast), then one more typed at the end:
    // a box limited to 32,767 refuses it.
    std::string long_text;
    while (long_text.size() < 40000) long_text += std::string(78, 'a') + "\r\n";
    SendMessageA(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long_text.c_str()));
    SendMessageA(input, EM_SETSEL, 40000, 40000);
    ASSERT_TRUE(WaitForFocusAfter(input));
    TypeUnicode(L"b");
    EXPECT_TRUE(WaitFor([&] { return TextOf(input) == long_text + "b"; })) << TextOf(input).size();
    // Pasting past the old limit works too.
    SendMessageA(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SetClipboardGbk(input, long_text);
    PressKey('V', false, false, true);
    EXPECT_TRUE(WaitFor([&] { return TextOf(input) == long_text; })) << TextOf(input).size();
    SendMessageA(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  });
}

// ---------------------------------------------------------------------------------------------
// Keyboard and clicks on the main window.

// A long result, queried with Ctrl+Enter, wraps only at the spaces between its entries and
// copies back exactly.
TEST_F(MainWindow, ALongResultWrapsAtSpacesAndCopiesExactly) {
  RunApp([](AppSession& s) {
    HWND input = s.MainControl("编辑框1");
    HWND results = s.MainControl("编辑框3");
    ASSERT_TRUE(WaitForFocusAfter(input));
    lookup::GbkText pasted;  // 240 characters of zones 16 to 18
    for (int k = 0; k < 240; ++k) {
      pasted += static_cast<char>(0xB0 + k / 94);
      pasted += static_cast<char>(0xA1 + k % 94);
    }
    const lookup::GbkText expected = lookup::ComposeResult(pasted);
    SetClipboardGbk(input, pasted);
    PressKey('V', false, false, /*control=*/true);
    ASSERT_TRUE(WaitFor([&] { return TextOf(input) == pasted; })) << TextOf(input);
    PressKey(VK_RETURN, false, false, /*control=*/true);
    ASSERT_TRUE(WaitFor([&] { return TextOf(results) == expected; })) << TextOf(results);
    // Shown in lines that end after a space, which together are the result.
    const std::vector<std::wstring> lines = LinesOf(results);
    ASSERT_GT(lines.size(), 20u);
    std::wstring joined;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      joined += lines[line];
      if (line + 1 < lines.size()) {
        EXPECT_EQ(lines[line].back(), L' ') << "line " << line << " ends inside an entry";
      }
    }
    EXPECT_EQ(Gbk(joined), expected);

    // Ctrl+A, then each way of copying: the text as it is, without the box's own line breaks.
    ASSERT_TRUE(ClickFor(results, [&] { return FocusIs(results); }));
    const auto last = static_cast<int>(lines.size()) - 1;
    const auto shownEnd =
        static_cast<DWORD>(SendMessageW(results, EM_LINEINDEX, last, 0) + lines.back().size());
    PressKey('A', false, false, /*control=*/true);
    ASSERT_TRUE(WaitFor([&] {
      DWORD start = 9, end = 9;
      SendMessageA(results, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      return start == 0 && end == shownEnd;
    })) << "Ctrl+A selects the whole text";
    const std::pair<const char*, std::function<void()>> copies[] = {
        {"Ctrl+C", [] { PressKey('C', false, false, /*control=*/true); }},
        {"Ctrl+Insert", [] { PressKey(VK_INSERT, false, false, /*control=*/true); }},
        {"the context menu's Copy",
         [&] {
           PostMessageW(results, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(results),
                        MAKELPARAM(-1, -1));
           HWND menu = nullptr;
           ASSERT_TRUE(WaitFor([&] {
             return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu);
           })) << "no context menu";
           PressKey('C');  // its Copy item: 复制(&C), &Copy, コピー(&C)
         }},
    };
    for (const auto& [how, copy] : copies) {
      SCOPED_TRACE(how);
      SetClipboardGbk(results, "before");
      std::string held;
      EXPECT_TRUE(CopyFor(results, copy, expected, held))
          << held.size() << " bytes copied of " << expected.size();
    }
  });
}

TEST_F(MainWindow, QueryByClickShowsTheCodesAndEmptiesTheInputBox) {
  RunApp([](AppSession& s) {
    HWND input = s.MainControl("编辑框1");
    HWND results = s.MainControl("编辑框3");
    HWND query = s.MainControl("按钮1");
    TypeInto(input, L"啊阿");
    ASSERT_TRUE(ClickFor(query, [&] { return TextOf(results) == kA1A2Result; })) << TextOf(results);
    EXPECT_EQ(TextOf(input), "");

    // Pasted GBK text and WM_CHAR messages of GBK bytes go the same way.
    SetClipboardGbk(input, "\xD6\xD0");  // 中
    Click(input);
    ASSERT_TRUE(WaitForFocusAfter(input));
    PressKey('V', false, false, true);
    ASSERT_TRUE(WaitFor([&] { return TextOf(input) == "\xD6\xD0"; })) << TextOf(input);
    // An ANSI program posts the bytes of the system's code page; they are GBK only where that is
    // 936.
    if (GetACP() == 936) {
      PostGbkChars(input, "\xCE\xC4");  // 文
      ASSERT_TRUE(WaitFor([&] { return TextOf(input) == "\xD6\xD0\xCE\xC4"; })) << TextOf(input);
      ASSERT_TRUE(ClickFor(query, [&] {
        return TextOf(results) == "\xD6\xD0(5448) \xCE\xC4(4636) ";
      })) << TextOf(results);
    }

    // A second query right after the first empties the results box.
    ASSERT_TRUE(ClickFor(query, [&] { return TextOf(results) == ""; }));
  });
}

struct CloseCase {
  const char* what;
  std::function<void(HWND window, HWND focusFirst)> close;
};

void PressEscIn(HWND, HWND focus) {
  if (!FocusIs(focus)) Click(focus);
  ASSERT_TRUE(WaitForFocusAfter(focus));
  PressKey(VK_ESCAPE);
}

// ---------------------------------------------------------------------------------------------
// The main window's behaviour that both backends share (tests/ui/window_behaviour.h), with real
// input through SendInput from the session's driver thread.

class Win32Driver {
 public:
  static bool Available() { return HaveDisplay(); }

  int Run(const std::function<void()>& user) {
    session_.reset();  // first: its toolkit unregisters the window classes that a new one registers
    session_ = std::make_unique<AppSession>();
    controls_.clear();
    return session_->Run([&](AppSession& s) {
      for (const ui::ControlLayout& c : ui::MainWindowLayout().controls) {
        controls_.emplace_back(std::string(c.name), s.MainControl(c.name));
      }
      user();
    });
  }
  bool Ended() { return session_->Ended(); }

  void Press(Key key) {
    constexpr bool kShift = true, kCtrl = true;
    switch (key) {
      case Key::Tab:
        return PressKey(VK_TAB);
      case Key::ShiftTab:
        return PressKey(VK_TAB, kShift);
      case Key::Enter:
        return PressKey(VK_RETURN);
      case Key::ShiftEnter:
        return PressKey(VK_RETURN, kShift);
      case Key::KeypadEnter:
        return PressKeypadEnter();
      case Key::CtrlEnter:
        return PressKey(VK_RETURN, false, false, kCtrl);
      case Key::HeldCtrlEnter:
        return PressKey(VK_RETURN, false, false, kCtrl, /*repeats=*/3);
      case Key::CtrlKeypadEnter:
        return PressKeypadEnter(kCtrl);
      case Key::Space:
        return PressKey(VK_SPACE);
      case Key::Backspace:
        return PressKey(VK_BACK);
      case Key::Delete:
        return PressKey(VK_DELETE);
      case Key::Esc:
        return PressKey(VK_ESCAPE);
      case Key::AltF4:
        return PressAltF4();
      case Key::CtrlHome:
        return PressKey(VK_HOME, false, false, kCtrl);
      case Key::ShiftRight:
        return PressKey(VK_RIGHT, kShift);
      case Key::CtrlA:
        return PressKey('A', false, false, kCtrl);
      case Key::CtrlV:
        return PressKey('V', false, false, kCtrl);
      case Key::CtrlX:
        return PressKey('X', false, false, kCtrl);
    }
  }
  void Type(std::string_view utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    TypeUnicode(wide);
  }
  void FocusOn(std::string_view control) {
    HWND c = Control(control);
    session_->OnUi([c] { SetFocus(c); });
  }
  bool ClickUntil(std::string_view control, const std::function<bool()>& effect) {
    return ClickFor(Control(control), effect);
  }
  void CloseBox() {
    POINT p;
    ASSERT_TRUE(CloseBoxPoint(session_->Main(), &p));
    ClickAt(p);
  }
  void SetClipboard(std::string_view gbk) { SetClipboardGbk(session_->Main(), gbk); }
  bool CopyUntil(const lookup::GbkText& expected, lookup::GbkText& held) {
    return CopyFor(session_->Main(), expected, held);
  }
  lookup::GbkText Text(std::string_view control) { return TextOf(Control(control)); }
  std::string Focus() {
    const HWND focus = FocusOfThreadOf(session_->Main());
    for (const auto& [name, hwnd] : controls_) {
      if (hwnd == focus) return name;
    }
    return "(none)";
  }
  bool Until(const std::function<bool()>& effect) { return WaitFor(effect); }

 private:
  HWND Control(std::string_view name) const {
    for (const auto& [n, hwnd] : controls_) {
      if (n == name) return hwnd;
    }
    return nullptr;
  }

  std::unique_ptr<AppSession> session_;
  std::vector<std::pair<std::string, HWND>> controls_;
};

// ---------------------------------------------------------------------------------------------
// The About window.

// Clicks 关于 and waits for the About window.
HWND OpenAbout(AppSession& s) {
  HWND about = nullptr;
  ClickFor(s.MainControl("按钮6"), [&] { return (about = s.About()) && IsWindowVisible(about); });
  return about;
}

TEST_F(AboutWindow, OpensModallyOwnedByTheHiddenWindow) {
  RunApp([](AppSession& s) {
    HWND about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(TextOf(about), text::kAboutCaption);
    ExpectCentredWithOuterSize(about, 380, 256);
    const auto style = static_cast<DWORD>(GetWindowLongA(about, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN),
              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD), 0u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(about, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE, 0u);
    EXPECT_EQ(ClassOf(about), kTopLevelClass);

    // Its owner is the hidden tool window, never shown, of a class with no background brush.
    HWND hidden = s.Hidden();
    EXPECT_EQ(GetWindow(about, GW_OWNER), hidden);
    EXPECT_EQ(ClassOf(hidden), kHiddenClass);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hidden, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW,
              static_cast<DWORD>(WS_EX_TOOLWINDOW));
    EXPECT_EQ(GetWindow(hidden, GW_OWNER), nullptr);
    EXPECT_EQ(GetClassLongPtrA(hidden, GCLP_HBRBACKGROUND), 0u);
    // Asked for at 0, 0 with size 0 x 0; the system gives a captioned window its least size.
    RECT hr;
    GetWindowRect(hidden, &hr);
    EXPECT_EQ(hr.left, 0);
    EXPECT_EQ(hr.top, 0);

    EXPECT_FALSE(IsWindowEnabled(s.Main()));
    HWND close = s.AboutControl("按钮1");
    HWND box = s.AboutControl("编辑框1");
    EXPECT_TRUE(WaitForFocusAfter(close));
    const std::vector<HWND> children = ChildrenTopToBottom(about);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], close);
    EXPECT_EQ(children[1], box);

    const std::span<const ui::ControlLayout> layout = ui::AboutWindowLayout().controls;
    ExpectPlaceOf(close, layout[0]);
    EXPECT_EQ(TextOf(close), text::kCloseAboutCaption);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(close, GWL_STYLE)), kButtonStyle);
    EXPECT_NE(GetDlgCtrlID(close), IDOK);
    EXPECT_NE(GetDlgCtrlID(close), IDCANCEL);
    EXPECT_EQ(SendMessageA(close, WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));

    ExpectPlaceOf(box, layout[1]);
    EXPECT_EQ(TextOf(box), text::kAboutText);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE)),
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | ES_LEFT |
                                 ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY));
    // The system adds WS_EX_WINDOWEDGE to a WS_EX_DLGMODALFRAME window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(box, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE,
              static_cast<DWORD>(WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE));
    EXPECT_EQ(SendMessageA(box, WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
    const GivenColours colours = ColoursGiven(box, WM_CTLCOLORSTATIC);
    EXPECT_EQ(colours.text, RGB(0, 0, 0));
    EXPECT_EQ(colours.background, RGB(255, 255, 255));
    EXPECT_EQ(colours.brush, RGB(255, 255, 255));
    DWORD start = 1, end = 1;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  });
}

TEST_F(AboutWindow, KeysAndClicksInsideAndOnTheDisabledMainWindow) {
  RunApp([](AppSession& s) {
    HWND results = s.MainControl("编辑框3");
    HWND input = s.MainControl("编辑框1");
    SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(kA1A2).c_str()));
    HWND about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    HWND close = s.AboutControl("按钮1");
    HWND box = s.AboutControl("编辑框1");
    ASSERT_TRUE(WaitForFocusAfter(close));

    // Enter does not close it; Tab and Shift+Tab keep the focus on its one tab stop, and bring
    // it there from the text box.
    PressKey(VK_RETURN);
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitForFocusAfter(close));
    Click(box);
    ASSERT_TRUE(WaitForFocusAfter(box));
    TypeUnicode(L"x");
    PressKey(VK_TAB, /*shift=*/true);
    EXPECT_TRUE(WaitForFocusAfter(close));
    EXPECT_EQ(TextOf(box), text::kAboutText);
    EXPECT_TRUE(IsWindow(about));

    // Clicks on the disabled main window do nothing: no query runs, the program stays. Input
    // is taken in order, so once a later click has moved the focus they have been handled.
    Click(s.MainControl("按钮1"));
    Click(s.MainControl("按钮4"));
    Click(box);
    ASSERT_TRUE(WaitForFocusAfter(box));
    // When something activates the disabled main window (the task bar, say), the activation
    // goes on to the About window.
    s.OnUi([&] { SetActiveWindow(s.Main()); });
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == about; }));
    EXPECT_EQ(TextOf(input), kA1A2);
    EXPECT_EQ(TextOf(results), "");
    EXPECT_FALSE(IsWindowEnabled(s.Main()));
  });
}

TEST_F(AboutWindow, EveryWayOfClosingGivesTheMainWindowBack) {
  const CloseCase cases[] = {
      {"its button, clicked", [](HWND, HWND close) { Click(close); }},
      {"its button, space bar", [](HWND, HWND) { PressKey(VK_SPACE); }},
      {"its close box",
       [](HWND w, HWND) {
         POINT p;
         ASSERT_TRUE(CloseBoxPoint(w, &p));
         ClickAt(p);
       }},
      {"Alt+F4", [](HWND, HWND) { PressAltF4(); }},
      {"Esc on its button", [](HWND, HWND) { PressKey(VK_ESCAPE); }},
      {"Esc in its text box",
       [](HWND w, HWND) { PressEscIn(w, GetWindow(GetWindow(w, GW_CHILD), GW_HWNDNEXT)); }},
  };
  RunApp([&](AppSession& s) {
    HWND input = s.MainControl("编辑框1");
    HWND results = s.MainControl("编辑框3");
    HWND aboutButton = s.MainControl("按钮6");
    TypeInto(input, L"啊阿");
    ASSERT_TRUE(ClickFor(s.MainControl("按钮1"), [&] { return TextOf(results) == kA1A2Result; }));
    TypeInto(input, L"中");
    for (const CloseCase& c : cases) {
      SCOPED_TRACE(c.what);
      HWND about = OpenAbout(s);
      ASSERT_NE(about, nullptr);
      HWND close = s.AboutControl("按钮1");
      ASSERT_TRUE(WaitForFocusAfter(close));
      EXPECT_FALSE(IsWindowEnabled(s.Main()));
      c.close(about, close);
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); })) << "the About window stayed";
      EXPECT_TRUE(IsWindowEnabled(s.Main()));
      EXPECT_EQ(s.About(), nullptr);
      // The main window is active again, its focus back on the button that opened the window.
      EXPECT_TRUE(WaitFor([&] { return ActiveOfThreadOf(s.Main()) == s.Main(); }));
      EXPECT_TRUE(WaitForFocusAfter(aboutButton));
      EXPECT_EQ(TextOf(input), "\xD6\xD0");
      EXPECT_EQ(TextOf(results), kA1A2Result);
    }
    // And it takes input again.
    ASSERT_TRUE(
        ClickFor(s.MainControl("按钮1"), [&] { return TextOf(results) == "\xD6\xD0(5448) "; }));
  });
}

// The Esc key messages that the UI thread takes, as a log for a failure's message, and how many
// of them were repeats. Read and written on the UI thread alone.
struct EscLog {
  std::string lines;
  int repeats = 0;
};
EscLog g_escLog;

LRESULT CALLBACK LogEscKeys(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && m->wParam == VK_ESCAPE &&
      (m->message == WM_KEYDOWN || m->message == WM_KEYUP)) {
    const bool repeat = (m->lParam & (1 << 30)) != 0;
    if (m->message == WM_KEYDOWN && repeat) ++g_escLog.repeats;
    char line[64];
    std::snprintf(line, sizeof line, "%s%s to %p\n", m->message == WM_KEYDOWN ? "down" : "up",
                  m->message == WM_KEYDOWN && repeat ? " (repeat)" : "",
                  static_cast<void*>(m->hwnd));
    g_escLog.lines += line;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Esc held down over the About window: the first press closes it, and the repeats that follow
// (key downs without a key up, as the system sends for a held key) reach the main window, which
// stays with its results. Under Wine the key is held in X, as a keyboard holds it: a key that
// only SendInput pressed is one that X never saw go down, and Wine 10 lets go of it when the X
// focus moves, so that its next repeat comes as a fresh press.
TEST_F(AboutWindow, AHeldEscClosesItAndNotTheMainWindow) {
  RunApp([](AppSession& s) {
    HWND input = s.MainControl("编辑框1");
    HWND results = s.MainControl("编辑框3");
    TypeInto(input, L"啊阿");
    ASSERT_TRUE(ClickFor(s.MainControl("按钮1"), [&] { return TextOf(results) == kA1A2Result; }));
    HWND about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(WaitForFocusAfter(s.AboutControl("按钮1")));
    HHOOK hook = nullptr;
    s.OnUi([&] {
      g_escLog = {};
      hook = SetWindowsHookExW(WH_GETMESSAGE, LogEscKeys, nullptr, GetCurrentThreadId());
    });
    if (!HoldKeyInX("Escape", 1500)) PressKey(VK_ESCAPE, false, false, false, /*repeats=*/20);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); })) << "the About window stayed";
    // Keys are taken in order: once the letter is in, the repeats have been handled.
    const bool focusBack = WaitForFocusAfter(s.MainControl("按钮6"));
    EscLog log;
    s.OnUi([&] { log = g_escLog; });
    ASSERT_TRUE(focusBack) << "main window " << (IsWindow(s.Main()) ? "there" : "gone")
                           << ", program " << (s.Ended() ? "ended" : "running") << "; Esc:\n"
                           << log.lines;
    // A click that a loaded Wine drops is given again: it only moves the focus.
    ASSERT_TRUE(ClickFor(input, [&] { return FocusIs(input); }));
    TypeUnicode(L"x");
    ASSERT_TRUE(WaitFor([&] { return TextOf(input) == "x"; })) << TextOf(input);
    s.OnUi([&] {
      UnhookWindowsHookEx(hook);
      log = g_escLog;
    });
    EXPECT_GT(log.repeats, 0) << "the key was not held long enough to repeat; Esc:\n" << log.lines;
    EXPECT_TRUE(IsWindow(s.Main())) << log.lines;
    EXPECT_FALSE(s.Ended());
    EXPECT_EQ(TextOf(results), kA1A2Result);
  });
}

// The text is longer than the box: a scroll bar shows it, and the keys that move through a text
// scroll it while the focus stays on the button, the window's one tab stop.
TEST_F(AboutWindow, ItsWholeTextIsReachedByKeyboard) {
  RunApp([](AppSession& s) {
    HWND about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    HWND close = s.AboutControl("按钮1");
    HWND box = s.AboutControl("编辑框1");
    ASSERT_TRUE(WaitForFocusAfter(close));
    const auto first = [&] { return SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0); };
    const auto lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    RECT format{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const LOGFONTW font = FontOf(box);
    ASSERT_NE(font.lfHeight, 0);
    SCROLLINFO bar{sizeof bar, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(box, SB_VERT, &bar)) << "no scroll bar";
    EXPECT_GT(bar.nMax - bar.nMin + 1, static_cast<int>(bar.nPage)) << "the text fits after all";
    EXPECT_EQ(first(), 0);
    struct Step {
      WORD key;
      bool control;
      const char* expect;  // "down", "up", "top", "bottom"
    };
    const Step steps[] = {{VK_DOWN, false, "down"},  {VK_UP, false, "top"},
                          {VK_NEXT, false, "down"},  {VK_PRIOR, false, "top"},
                          {VK_END, false, "bottom"}, {VK_HOME, false, "top"},
                          {VK_END, true, "bottom"},  {VK_HOME, true, "top"}};
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message()
                   << "key " << step.key << (step.control ? " with Ctrl" : ""));
      const auto before = first();
      PressKey(step.key, false, false, step.control);
      const std::string expect = step.expect;
      EXPECT_TRUE(WaitFor([&] {
        const auto now = first();
        if (expect == "top") return now == 0;
        if (expect == "down") return now > before;
        GetScrollInfo(box, SB_VERT, &bar);
        return now > 0 && bar.nPos + static_cast<int>(bar.nPage) > bar.nMax;  // the last line shown
      })) << "first visible line "
          << first() << " of " << lines;
      EXPECT_TRUE(FocusIs(close));
    }
    EXPECT_EQ(TextOf(box), text::kAboutText);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  });
}

TEST_F(AboutWindow, ReopenedItShowsItsTextFromTheFirstLine) {
  RunApp([](AppSession& s) {
    HWND about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    HWND box = s.AboutControl("编辑框1");
    Click(box);
    ASSERT_TRUE(WaitForFocusAfter(box));
    PressKey(VK_END, false, false, /*control=*/true);
    PressKey(VK_HOME, /*shift=*/true);
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0) > 0; }))
        << "the box did not scroll";
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));

    about = OpenAbout(s);
    ASSERT_NE(about, nullptr);
    box = s.AboutControl("编辑框1");
    DWORD start = 1, end = 1;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(TextOf(box), text::kAboutText);
  });
}

}  // namespace
}  // namespace quwei::win32test

namespace quwei::ui::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowBehaviour, win32test::Win32Driver);
}  // namespace quwei::ui::testing
