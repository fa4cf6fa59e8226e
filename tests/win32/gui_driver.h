// What the Win32 tests do as a user would: real key strokes and clicks through SendInput, and
// what they read back from real windows. Input under Xvfb is now and then lost, so nothing here
// sleeps for a fixed time as its only synchronisation: callers wait for the effect they expect.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/wait_for.h"
#include "ui/win32/win32_toolkit.h"

namespace quwei::win32test {

using namespace std::chrono_literals;

// Whether there is a display to open windows on; the GUI tests skip without one.
bool HaveDisplay();

// Polls `condition` until it holds or a time limit has passed; gives its last value.
using quwei::testing::WaitFor;

// Key strokes. `vk` with the modifiers held around it; `repeats` more presses of `vk` before it
// is let go, as the system repeats a key held down.
void PressKey(WORD vk, bool shift = false, bool alt = false, bool control = false, int repeats = 0);
// Holds the key of X keysym `keysym` down in the X server for `ms` milliseconds, so that X repeats
// it as a keyboard does, through tests/win32/run-gui-test.sh; false where that script did not
// start the test (no X to hold it in).
bool HoldKeyInX(const char* keysym, int ms);
// Alt+F4: pressed in the X server where run-gui-test.sh runs the test, else with SendInput. An Alt
// sent with SendInput is unknown to X, and Wine lets go of it when it takes the keyboard's state
// from X (as the X focus moves, a moment after a window opens on a loaded machine), so the F4
// that follows comes alone.
void PressAltF4();
// Enter on the numeric keypad (an extended key), with Ctrl held around it or not.
void PressKeypadEnter(bool control = false);
// Each character as a Unicode key stroke, as an input method delivers it.
void TypeUnicode(std::wstring_view text);
// Posts `gbk` to `edit` as WM_CHAR messages, one per byte, as an ANSI program would.
void PostGbkChars(HWND edit, std::string_view gbk);

// A left click at a point of the screen, or at the centre of a window.
void ClickAt(POINT screen);
void Click(HWND window);
// The screen point of `window`'s close box, found by hit-testing its title bar.
bool CloseBoxPoint(HWND window, POINT* point);

// The visible top-level windows of process `pid`, in z-order.
std::vector<HWND> VisibleWindowsOf(DWORD pid);

// Checks that `window`'s outer frame is `width` x `height`, centred on the screen with the
// halves rounded toward zero.
void ExpectCentredWithOuterSize(HWND window, int width, int height);

// The whole text of a window, by WM_GETTEXT (which crosses processes), as UTF-16; and that text in
// code page 936, whatever the system's ANSI code page.
std::wstring WideTextOf(HWND window);
std::string TextOf(HWND window);
// The lines of a multi-line edit box as it shows them, without their ends (EM_GETLINE).
std::vector<std::wstring> LinesOf(HWND edit);
// The rectangle of `child` relative to its parent's client area.
RECT ClientRectInParent(HWND child);
std::string ClassOf(HWND window);
// The children of `parent` from the top of the z-order down.
std::vector<HWND> ChildrenTopToBottom(HWND parent);

// The focused window and the active window of the thread that owns `window`.
HWND FocusOfThreadOf(HWND window);
HWND ActiveOfThreadOf(HWND window);

// The visible top-level window of class `className` and caption `caption` (GBK) that belongs to
// the process `pid` (0: any), or null.
HWND FindTopLevel(DWORD pid, const char* className, std::string_view caption);

// The colours a control is given: sends its parent `msg` (WM_CTLCOLOREDIT or WM_CTLCOLORSTATIC)
// with a memory DC and reads back the DC's text and background colours and the brush's colour.
struct GivenColours {
  COLORREF text = 0, background = 0, brush = 0;
  bool gotBrush = false;
};
GivenColours ColoursGiven(HWND control, UINT msg);

// The font of a window as LOGFONTW (WM_GETFONT, then GetObjectW).
LOGFONTW FontOf(HWND window);

// Copies the screen pixels where `window`'s client area is (so nothing may cover it).
struct Pixels {
  int width = 0, height = 0;
  std::vector<COLORREF> rgb;  // row by row
  COLORREF At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};
Pixels CaptureClient(HWND window);

// Converts a path of this machine's file system to the name Wine gives it (drive Z:).
std::wstring DosPathOf(std::string_view unixPath);

// GBK bytes for a UTF-16 text, and back, in code page 936.
std::string Gbk(std::wstring_view text);
std::wstring Wide(std::string_view gbk);

}  // namespace quwei::win32test
