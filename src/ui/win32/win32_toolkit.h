// The Win32 backend of the window toolkit (ui/toolkit.h): real windows through the W functions,
// with texts converted between GBK and UTF-16 in code page 936 by name, never the system's ANSI
// code page, so the windows are the same on every Windows. It performs the operations and
// reports the events; what they mean to the program (tab order, Esc, the modal
// bookkeeping, the quit rule) is decided in ui/.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "ui/toolkit.h"

namespace quwei::ui::win32 {

// Window class names, also what the tests look windows up by.
inline constexpr char kTopLevelClass[] = "QuweiWindow";
inline constexpr char kHiddenClass[] = "QuweiHidden";
inline constexpr char kLabelClass[] = "QuweiLabel";

// The contract's opaque handles are the native handles.
inline HWND ToHwnd(Window w) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w));
}
inline HWND ToHwnd(Control c) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(c));
}
inline Window ToWindow(HWND h) {
  return static_cast<Window>(reinterpret_cast<std::uintptr_t>(h));
}
inline Control ToControl(HWND h) {
  return static_cast<Control>(reinterpret_cast<std::uintptr_t>(h));
}

class Win32Toolkit final : public Toolkit {
 public:
  // Registers the window classes with `instance` (the executable by default); the class icon of
  // the windows is that module's QUWEI_APP_ICON resource, when it has one.
  explicit Win32Toolkit(HINSTANCE instance = GetModuleHandleW(nullptr));
  // Destroys the windows still there without reporting their destruction, then unregisters the
  // classes; the Application that used this toolkit may be gone already.
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  Size ScreenSize() override;
  Window CreateHiddenWindow() override;
  Window CreateTopLevelWindow(const WindowSpec& params) override;
  Size OuterSize(Window window) override;
  void SetOuterSize(Window window, Size size) override;
  Size FrameSize(Window window) override;
  void PlaceWindow(Window window, Point position, Size size) override;
  Font MakeFont(const FontSpec& params) override;
  Control CreateControl(Window window, const ControlSpec& params) override;
  void StackControls(Window window, std::span<const Control> topToBottom) override;
  void ShowControl(Control control) override;
  void ShowWindow(Window window) override;
  void ActivateWindow(Window window) override;
  lookup::GbkText ControlText(Control control) override;
  void SetControlText(Control control, lookup::GbkView text) override;
  Control FocusedControl() override;
  void SetFocus(Control control) override;
  void RequestClose(Window window) override;
  void DestroyWindow(Window window) override;
  void PostDeferredRequest(Window window) override;
  void EnableWindow(Window window, bool enable) override;
  bool IsWindowEnabled(Window window) override;
  int RunEventLoop() override;
  void PostQuit(int exitCode) override;
  void RunUntilDestroyed(Window window) override;
  void ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) override;
  void ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView path,
                      lookup::GbkView caption, BoxKind kind) override;
  void StartTimer(int milliseconds, std::function<void()> onTimeout) override;
  void SetBusyPointer(bool busy) override;

 private:
  struct WindowData;
  struct TopLevelState;
  struct ControlState;

  // The one window procedure of our classes; the window's WindowData is stored at WM_NCCREATE.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The edit boxes' and buttons' procedure in front of the system's, for WM_GETOBJECT.
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnTopLevelMessage(TopLevelState& state, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnLabelMessage(ControlState& label, UINT msg, WPARAM wParam, LPARAM lParam);
  // A message to a box that fills its own lines, where it differs from the control's own answer.
  static std::optional<LRESULT> OnFilledBoxMessage(ControlState& box, UINT msg, WPARAM wParam,
                                                   LPARAM lParam);
  void OnActivate(TopLevelState& state, WPARAM wParam);
  void OnSetFocus(TopLevelState& state);
  void OnClose(TopLevelState& state);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnControlColour(TopLevelState& state, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnNcDestroy(HWND hwnd);
  void OnDeferredRequest(TopLevelState& state);
  void OnDpiChanged(TopLevelState& state, UINT dpi, const RECT& suggested);
  void OnRedirectActivation(HWND hwnd);
  void OnPaintLabel(ControlState& label);

  // Offers Tab, Shift+Tab, Esc and Ctrl+Enter pressed in a window of ours to that window's onKey;
  // true when it took the key, which is then dropped.
  bool OfferKey(const MSG& msg);
  // Ctrl+A in an edit box of ours: selects its whole text; true when it did.
  bool SelectAll(const MSG& msg);
  // Up, Down, Page Up, Page Down, Home or End (Ctrl or not) pressed on a button of a window that
  // has a box to be read whole (scrollsWithWindowKeys): scrolls that box; true when it did.
  bool ScrollByKey(const MSG& msg);
  // One message of either loop, as GetMessageW gave it.
  void Dispatch(const MSG& msg);

  TopLevelState* FindTopLevel(HWND hwnd);
  ControlState* FindControl(HWND hwnd);
  HBRUSH SolidBrush(COLORREF colour);
  // The DPI a top-level window of ours is laid out at (the system's for any other window).
  UINT DpiOfTopLevel(HWND hwnd);
  // A font of `params` with its height scaled to `dpi`, made once for each.
  HFONT CreateFontAt(const FontSpec& params, UINT dpi);
  // The font that `font` (a handle MakeFont gave, or the default GUI font) is at `dpi`.
  HFONT FontFor(Font font, UINT dpi);
  // Puts ControlProc in front of the system's procedure of an edit box or a button.
  void Subclass(ControlState& control);
  void SetUpEditBox(ControlState& box, const ControlSpec& params);
  HWND CreateTopLevel(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                      Point position, Size size, HWND owner, std::unique_ptr<TopLevelState> state);

  HINSTANCE instance_;
  HICON icon_ = nullptr;
  UINT deferredRequestMessage_ = 0;
  UINT redirectActivationMessage_ = 0;
  int nextControlId_ = 100;  // above IDOK and IDCANCEL, which the dialog manager acts on
  std::map<HWND, std::unique_ptr<TopLevelState>> topLevels_;
  std::unique_ptr<TopLevelState> pendingTopLevel_;  // during CreateWindowExW, until WM_NCCREATE
  std::map<HWND, std::unique_ptr<ControlState>> controls_;
  std::map<std::tuple<std::string, int, int, bool, bool, bool, UINT>, HFONT> fonts_;
  std::map<Font, std::pair<std::string, FontSpec>> fontSpecs_;  // the face kept alive here
  std::map<UINT, HFONT> scaledGuiFonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  HCURSOR cursorBeforeBusy_ = nullptr;
};

}  // namespace quwei::ui::win32
