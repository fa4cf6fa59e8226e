// The window-toolkit contract: every operation the windows of quwei need of a toolkit, and the
// events a toolkit reports back. The portable layer in ui/ is written against this interface
// alone; ui/win32/ and ui/qt/ implement it, and the tests implement it with a recording fake.
// No native type appears here. A backend holds no behaviour of the system: the tab order, what
// Esc does, where the focus and the activation go, the disable/enable bookkeeping of the modal
// window and the quit rule live in ui/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "lookup/path.h"
#include "lookup/text.h"

namespace quwei::ui {

// Opaque handles, issued by the toolkit. `None` stands for "no window" or "no control".
enum class Window : std::uintptr_t { None = 0 };
enum class Control : std::uintptr_t { None = 0 };
enum class Font : std::uintptr_t { DefaultGui = 0 };

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour: an RGB value, or the system colour of 3D faces (the window background).
struct Colour {
  bool system3DFace = false;
  Rgb rgb{};
  static constexpr Colour Face() { return {true, {}}; }
  static constexpr Colour Of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {false, {r, g, b}};
  }
  friend bool operator==(const Colour&, const Colour&) = default;
};

// A font made from these fields, with the default character set, default output and clip
// precision, proof quality and default pitch and family.
struct FontSpec {
  lookup::GbkView face;
  int height = 0;  // logical units; negative: the character height in pixels
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class ControlKind { EditBox, Label, Button };

enum class EditBorder { SunkenEdge, RaisedOuterSunkenInner };

// What a control is, apart from its font and the callback of its click: the part of a control
// that a window layout gives as data. Fields that do not apply to the kind are ignored by the
// backend.
struct ControlSettings {
  std::string_view name;  // the form name (UTF-8), for diagnostics and object names
  ControlKind kind = ControlKind::Button;
  Point position;  // relative to the client area
  Size size;
  lookup::GbkView text;
  // What a screen reader calls the control, where its text cannot say it (an edit box, named as
  // its label); empty: the text is the name (a button, a label).
  lookup::GbkView accessibleName{};
  bool tabStop = false;
  // EditBox: always multi-line, wrapped at the right edge, scrolled down by itself as text grows,
  // Enter starts a new line in an editable box; no length limit of its own.
  bool readOnly = false;
  bool verticalScrollBar = false;
  // A read-only box to be read whole that is no tab stop (the About text): while its text is
  // longer than it shows, a vertical scroll bar says so, and the keys that scroll text (Up, Down,
  // Page Up, Page Down, Home, End), pressed on a control of its window that does nothing with
  // them, scroll it; the focus stays where it is.
  bool scrollsWithWindowKeys = false;
  // A read-only box: wrapped lines break only at spaces, so that a text of entries such as
  // "啊(1601) 阿(1602) " never has an entry cut across two lines (one longer than a line still
  // breaks where the line is full). Off: the toolkit's own rule, as for prose.
  bool wrapsOnlyAtSpaces = false;
  EditBorder border = EditBorder::SunkenEdge;
  // EditBox and Label colours; a label's background is filled, its text drawn transparently in
  // one line, left-aligned and vertically centred.
  Colour textColour = Colour::Of(0, 0, 0);
  Colour background = Colour::Of(255, 255, 255);
};

// Everything a backend needs to create one control.
struct ControlSpec : ControlSettings {
  Font font = Font::DefaultGui;
  // Button: runs synchronously on a click (mouse, or the space bar while it has the focus).
  std::function<void()> onClick;
};

// The keys the portable layer handles itself; the backend offers them to the window's onKey
// before the focused control sees them, and drops a key that onKey takes. A declined key goes
// on to the control as if never offered. CtrlEnter is Ctrl with either Enter key and no other
// modifier. The automatic repeats of a key held down come as its Repeat: EscapeRepeat,
// CtrlEnterRepeat (a window that a press has just closed hands them to the next window).
enum class Key { Tab, ShiftTab, Escape, EscapeRepeat, CtrlEnter, CtrlEnterRepeat };

struct WindowEvents {
  std::function<bool(Key)> onKey;
  // A close request (close box, Alt+F4, the system menu's Close, or RequestClose). The backend
  // does nothing else with it: the handler destroys the window.
  std::function<void()> onCloseRequest;
  // After the window's destruction is complete.
  std::function<void()> onDestroyed;
  // The window system has put a frame of another size round the window (an X window manager
  // frames a window only once it is shown): FrameSize tells the new one. The backend has kept
  // the outer size as it was.
  std::function<void()> onFrameChanged;
  // The request posted with PostDeferredRequest, taken from the queue after the current event.
  std::function<void()> onDeferredRequest;
  // The window has become the active window (shown, clicked, or activated by the system), or,
  // while it is disabled, something tried to activate it. The handler decides where the
  // keyboard focus goes, or where the activation goes instead.
  std::function<void()> onActivated;
  // The window is no longer the active one; `lastFocused` is the control of it that last had
  // the keyboard focus (Control::None if none did).
  std::function<void(Control lastFocused)> onDeactivated;
};

// A top-level window with a fixed single frame: title bar, system menu with a close box, no
// minimise or maximise box, no sizing border, movable; background the 3D face colour.
struct WindowSpec {
  lookup::GbkView caption;
  Point position;  // outer frame, on the screen
  Size size;       // outer frame, title bar included
  Window owner = Window::None;
  WindowEvents events;
  // The window it is shown over (a modal window's), for the window system: kept above that
  // window and placed with it where the system does that for a window (X11's transient-for,
  // Wayland's parent). Not its owner; Window::None for none.
  Window shownOver = Window::None;
};

// What a box owned by a window tells: a failure (the error icon) or something worth knowing that
// is no failure (the information icon).
enum class BoxKind { kError, kInformation };

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  virtual Size ScreenSize() = 0;

  // The application's hidden window: never shown, no taskbar entry, owner of modal windows.
  virtual Window CreateHiddenWindow() = 0;
  // Creates the window hidden; Window::None on failure.
  virtual Window CreateTopLevelWindow(const WindowSpec& params) = 0;
  virtual Size OuterSize(Window window) = 0;
  virtual void SetOuterSize(Window window, Size size) = 0;  // keeps the window's place
  // What the frame takes of the outer size (the outer size less the client area's) across and
  // down; until the window system has framed the window, the frame it is expected to get.
  virtual Size FrameSize(Window window) = 0;
  // Moves and sizes the window's outer frame.
  virtual void PlaceWindow(Window window, Point position, Size size) = 0;

  virtual Font MakeFont(const FontSpec& params) = 0;
  // Control::None on failure.
  virtual Control CreateControl(Window window, const ControlSpec& params) = 0;
  // Stacks the window's controls in this order, the first on top.
  virtual void StackControls(Window window, std::span<const Control> topToBottom) = 0;

  virtual void ShowControl(Control control) = 0;
  // Shows the window in its normal state, which activates it.
  virtual void ShowWindow(Window window) = 0;
  // Brings a shown window to the front and makes it the active window.
  virtual void ActivateWindow(Window window) = 0;

  virtual lookup::GbkText ControlText(Control control) = 0;
  virtual void SetControlText(Control control, lookup::GbkView text) = 0;  // raises no event

  virtual Control FocusedControl() = 0;  // of the active window; Control::None if none
  virtual void SetFocus(Control control) = 0;

  virtual void RequestClose(Window window) = 0;  // as the close box does
  virtual void DestroyWindow(Window window) = 0;
  virtual void PostDeferredRequest(Window window) = 0;

  virtual void EnableWindow(Window window, bool enable) = 0;
  virtual bool IsWindowEnabled(Window window) = 0;

  // Takes and dispatches events until the quit message; gives the code it carries.
  virtual int RunEventLoop() = 0;
  virtual void PostQuit(int exitCode) = 0;
  // Takes and dispatches events until `window` has been destroyed. A quit message that arrives
  // meanwhile stays queued for RunEventLoop, and this returns.
  virtual void RunUntilDestroyed(Window window) = 0;

  // Text, caption, error icon, one OK button, no owner; returns when dismissed.
  virtual void ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) = 0;

  // A failure (or a notice) told to the user: a box owned by `owner` and modal to it, with
  // `caption`, the icon of `kind` and one OK button, which Enter and Esc press; returns when
  // dismissed, and the windows are as they were. Its one line is `text` followed by `path`, which
  // is shown as it is, whatever code page 936 can hold.
  virtual void ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView path,
                              lookup::GbkView caption, BoxKind kind) = 0;

  // Calls `onTimeout` once, `milliseconds` or more from now, from whichever loop takes events
  // then (the event loop, a nested loop, a box's own).
  virtual void StartTimer(int milliseconds, std::function<void()> onTimeout) = 0;

  // The busy pointer over the program's windows from SetBusyPointer(true) until
  // SetBusyPointer(false), for work that runs inside one event and may take a while.
  virtual void SetBusyPointer(bool busy) = 0;
};

}  // namespace quwei::ui
