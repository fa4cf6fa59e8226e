#include "ui/win32/win32_toolkit.h"

#include <oleacc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "encoding/codepage.h"
#include "ui/win32/accessibility.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/soft_breaks.h"

namespace quwei::ui::win32 {

struct Win32Toolkit::WindowData {
  enum class Kind { TopLevel, Control };
  WindowData(Kind k, Win32Toolkit* t) : kind(k), toolkit(t) {}
  virtual ~WindowData() = default;
  Kind kind;
  Win32Toolkit* toolkit;
  HWND hwnd = nullptr;
};

struct Win32Toolkit::TopLevelState : WindowData {
  explicit TopLevelState(Win32Toolkit* t) : WindowData(Kind::TopLevel, t) {}
  WindowEvents events;
  UINT dpi = 96;  // the window's, which its controls and their fonts are scaled to
  HFONT font = nullptr;
  bool dialog = false;  // an owned window, which screen readers read as a dialog
  // The box that the keys which scroll text, pressed on a button of the window, scroll.
  HWND scrolledByKeys = nullptr;
};

struct Win32Toolkit::ControlState : WindowData {
  explicit ControlState(Win32Toolkit* t) : WindowData(Kind::Control, t) {}
  ControlKind controlKind = ControlKind::Button;
  HWND parent = nullptr;
  HFONT font = nullptr;
  // As the layout gives them, in 96-DPI pixels: what a change of DPI scales again.
  Point position;
  Size size;
  Font layoutFont = Font::DefaultGui;
  // Kept as given: the face colour is the system's at the time of painting.
  Colour textColour;
  Colour background;
  std::function<void()> onClick;
  // What screen readers read of it where the system's own object is wrong, and, for an edit box
  // or a button, the system's window procedure, which ControlProc hands every message on to.
  AccessibleOverrides accessible;
  WNDPROC baseProc = nullptr;
  // A read-only box of entries fills its own lines (soft_breaks.h): its text as it was set, and
  // where the control's copy of it holds the soft breaks put in.
  bool fillsLines = false;
  std::u16string text;
  std::vector<std::size_t> softBreaks;
};

namespace {

constexpr DWORD kTopLevelStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

COLORREF ToColorRef(const Colour& colour) {
  if (colour.system3DFace) return GetSysColor(COLOR_BTNFACE);
  return RGB(colour.rgb.r, colour.rgb.g, colour.rgb.b);
}

HFONT DefaultGuiFont() {
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT ToHfont(Font font) {
  if (font == Font::DefaultGui) return DefaultGuiFont();
  return reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(font));
}

// Texts cross to Windows as UTF-16, converted from code page 936 by name: the A functions would
// read our GBK bytes in whatever ANSI code page the system has. The result is terminated; no
// memory for it takes the out-of-memory path with the size of the copy.
std::u16string Wide(std::string_view gbk) {
  return lookup::WithTextMemory((gbk.size() + 1) * sizeof(char16_t),
                                [&] { return encoding::Utf16FromGbk(gbk); });
}

const wchar_t* W(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The layout and the font heights are in 96-DPI pixels; the windows are per-monitor DPI aware (the
// manifest) and scale them to their DPI as Windows rounds. At 96 DPI nothing changes. The DPI
// functions come with Windows 10 1607; before it, the DPI is the screen's.
UINT SystemDpi() {
  using Fn = UINT(WINAPI*)();
  static const auto getDpiForSystem = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  if (getDpiForSystem) return getDpiForSystem();
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT DpiOf(HWND hwnd) {
  using Fn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = getDpiForWindow ? getDpiForWindow(hwnd) : 0;
  return dpi ? dpi : SystemDpi();
}

int Scale(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), 96);
}

int Unscale(int value, UINT dpi) {
  return MulDiv(value, 96, static_cast<int>(dpi));
}

// The word-break procedure of a box that wraps only at spaces, so that an entry "啊(1601)" is
// never cut between its character and its code (the default breaks wherever Unicode line
// breaking may, before a "(" too). The box asks it for the start of the word left of a position
// (wrapping, Ctrl+Left), for the start of the next word (Ctrl+Right, a double-click: the box
// passes one past the caret, as to its own procedure), and whether a character is a delimiter.
int CALLBACK BreakAtSpacesOnly(LPWSTR text, int current, int length, int code) {
  if (!text || length <= 0) return 0;
  current = std::clamp(current, 0, length);
  const auto space = [text](int i) { return text[i] == L' '; };
  switch (code) {
    case WB_ISDELIMITER:
      return current < length && space(current) ? TRUE : FALSE;
    case WB_LEFT:
      if (current > 0) --current;
      while (current > 0 && space(current)) --current;
      while (current > 0 && !space(current - 1)) --current;
      return current;
    case WB_RIGHT:
      if (current > 0) --current;
      while (current < length && !space(current)) ++current;
      while (current < length && space(current)) ++current;
      return current;
    default:
      return 0;
  }
}

// The text of a box that fills its own lines goes to the control with a soft break ending each
// full line, measured in the control's font against its formatting rectangle, a pixel short of
// it so that the control's own measure never finds a line too wide. Where nothing can be
// measured the text goes as it is, and the control wraps it itself.
LRESULT SetFilledText(HWND hwnd, WNDPROC base, const std::u16string& text,
                      std::vector<std::size_t>& softBreaks) {
  softBreaks.clear();
  const auto plain = reinterpret_cast<LPARAM>(text.c_str());
  if (text.empty()) return CallWindowProcW(base, hwnd, WM_SETTEXT, 0, plain);
  RECT format{};
  CallWindowProcW(base, hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  std::vector<int> extents = lookup::WithTextMemory(text.size() * sizeof(int),
                                                    [&] { return std::vector<int>(text.size()); });
  const HDC dc = GetDC(hwnd);
  if (!dc) return CallWindowProcW(base, hwnd, WM_SETTEXT, 0, plain);
  const auto font = reinterpret_cast<HFONT>(CallWindowProcW(base, hwnd, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  const BOOL measured =
      GetTextExtentExPointW(dc, reinterpret_cast<const wchar_t*>(text.data()),
                            static_cast<int>(text.size()), 0, nullptr, extents.data(), &size);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(hwnd, dc);
  if (!measured) return CallWindowProcW(base, hwnd, WM_SETTEXT, 0, plain);
  FilledLines filled = FillLines(text, extents, format.right - format.left - 1);
  extents = {};
  softBreaks = std::move(filled.breaks);
  return CallWindowProcW(base, hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(filled.shown.c_str()));
}

// WM_GETTEXT of a box that fills its own lines: its text without the soft breaks.
LRESULT GetFilledText(const std::u16string& text, WPARAM capacity, LPARAM buffer) {
  if (capacity == 0 || buffer == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
  auto* out = reinterpret_cast<char16_t*>(buffer);
  std::copy_n(text.data(), n, out);
  out[n] = u'\0';
  return static_cast<LRESULT>(n);
}

// The selection of a box that fills its own lines onto the clipboard, without the soft breaks:
// what the control's own copy would put there with breaks of its own wrapping.
void CopyFilledSelection(HWND hwnd, WNDPROC base, const std::u16string& text,
                         std::span<const std::size_t> softBreaks) {
  DWORD start = 0, end = 0;
  CallWindowProcW(base, hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                  reinterpret_cast<LPARAM>(&end));
  if (start > end) std::swap(start, end);
  const std::size_t from = std::min(TextPosition(softBreaks, start), text.size());
  const std::size_t to = std::min(TextPosition(softBreaks, end), text.size());
  if (from >= to) return;
  const std::size_t units = to - from;
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(char16_t));
  if (!memory) return;
  auto* copy = static_cast<char16_t*>(GlobalLock(memory));
  if (!copy) {
    GlobalFree(memory);
    return;
  }
  std::copy_n(text.data() + from, units, copy);
  copy[units] = u'\0';
  GlobalUnlock(memory);
  if (!OpenClipboard(hwnd)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  CloseClipboard();
}

// Ctrl+C (and Ctrl+Insert) in a message box copies it, as Windows' own message box does: its
// caption, its text and its buttons between dividing lines. Wine's message box copies nothing,
// so the program's boxes do it themselves, through a message filter on the box's own loop for
// as long as the box is up. The copy is Windows' form, so it reads the same on both.
std::wstring TextOfWindow(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      std::max(0, GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())))));
  return text;
}

bool ClassIs(HWND hwnd, const wchar_t* name) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, static_cast<int>(std::size(cls)));
  return _wcsicmp(cls, name) == 0;
}

void CopyMessageBox(HWND box) {
  constexpr std::wstring_view kDivider = L"---------------------------\r\n";
  std::wstring text, buttons;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassIs(child, L"Button")) {
      std::wstring caption = TextOfWindow(child);
      std::erase(caption, L'&');
      buttons += caption + L"   ";
    } else if (ClassIs(child, L"Static") &&
               (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
      text = TextOfWindow(child);
    }
  }
  std::wstring copy(kDivider);
  copy += TextOfWindow(box) + L"\r\n";
  copy += kDivider;
  copy += text + L"\r\n";
  copy += kDivider;
  copy += buttons + L"\r\n";
  copy += kDivider;
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (copy.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  if (auto* p = static_cast<wchar_t*>(GlobalLock(memory))) {
    std::copy_n(copy.c_str(), copy.size() + 1, p);
    GlobalUnlock(memory);
  }
  if (!OpenClipboard(box)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  CloseClipboard();
}

LRESULT CALLBACK CopyKeysOfMessageBoxes(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN &&
      (msg->wParam == 'C' || msg->wParam == VK_INSERT) && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0) {
    const HWND box = GetAncestor(msg->hwnd, GA_ROOT);
    if (box && ClassIs(box, L"#32770")) {
      CopyMessageBox(box);
      return 1;  // taken: the box's own copy, where it has one, would only do the same
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// MessageBoxW with the copy keys, for the thread's boxes while it runs.
int CopyableMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  const HHOOK hook =
      SetWindowsHookExW(WH_MSGFILTER, CopyKeysOfMessageBoxes, nullptr, GetCurrentThreadId());
  const int result = MessageBoxW(owner, text, caption, type);
  if (hook) UnhookWindowsHookEx(hook);
  return result;
}

// The class names as the W functions take them.
constexpr wchar_t kTopLevelClassW[] = L"QuweiWindow";
constexpr wchar_t kHiddenClassW[] = L"QuweiHidden";
constexpr wchar_t kLabelClassW[] = L"QuweiLabel";

}  // namespace

Win32Toolkit::Win32Toolkit(HINSTANCE instance) : instance_(instance) {
  icon_ = LoadIconW(instance_, MAKEINTRESOURCEW(QUWEI_APP_ICON));
  deferredRequestMessage_ = RegisterWindowMessageW(L"quwei.DeferredRequest");
  redirectActivationMessage_ = RegisterWindowMessageW(L"quwei.RedirectActivation");

  // W classes: their windows, and the edit boxes and buttons in them, hold UTF-16 text.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW

  wc.lpszClassName = kTopLevelClassW;
  wc.hIcon = icon_;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  RegisterClassExW(&wc);

  // The hidden window has the arrow cursor and no background brush.
  wc.lpszClassName = kHiddenClassW;
  wc.hIcon = nullptr;
  wc.hbrBackground = nullptr;
  RegisterClassExW(&wc);

  // Labels fill their own background when they paint.
  wc.lpszClassName = kLabelClassW;
  RegisterClassExW(&wc);
}

Win32Toolkit::~Win32Toolkit() {
  for (auto& [hwnd, state] : topLevels_) state->events = {};
  while (!topLevels_.empty()) {
    const HWND hwnd = topLevels_.begin()->first;
    ::DestroyWindow(hwnd);
    topLevels_.erase(hwnd);  // in case the window was not ours to destroy (another thread)
  }
  controls_.clear();
  UnregisterClassW(kTopLevelClassW, instance_);
  UnregisterClassW(kHiddenClassW, instance_);
  UnregisterClassW(kLabelClassW, instance_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [dpi, font] : scaledGuiFonts_) DeleteObject(font);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

Size Win32Toolkit::ScreenSize() {
  // In 96-DPI pixels, like the sizes the windows are centred with.
  const UINT dpi = SystemDpi();
  return {Unscale(GetSystemMetrics(SM_CXSCREEN), dpi), Unscale(GetSystemMetrics(SM_CYSCREEN), dpi)};
}

HWND Win32Toolkit::CreateTopLevel(const wchar_t* className, const wchar_t* caption, DWORD style,
                                  DWORD exStyle, Point position, Size size, HWND owner,
                                  std::unique_ptr<TopLevelState> state) {
  // The window procedure moves the pending state into topLevels_ at WM_NCCREATE; a state still
  // pending afterwards was never adopted and goes here. Nothing of it is read once the call has
  // returned: a window destroyed during its own creation has taken its state with it.
  TopLevelState* const raw = state.get();
  const UINT dpi = SystemDpi();
  raw->dpi = dpi;
  pendingTopLevel_ = std::move(state);
  const HWND hwnd = CreateWindowExW(exStyle, className, caption, style, Scale(position.x, dpi),
                                    Scale(position.y, dpi), Scale(size.width, dpi),
                                    Scale(size.height, dpi), owner, nullptr, instance_, raw);
  pendingTopLevel_.reset();
  if (!hwnd) return hwnd;
  // On a screen of another DPI than the main one the window has that screen's.
  if (const UINT own = DpiOf(hwnd); own != dpi) {
    raw->dpi = own;
    SetWindowPos(hwnd, nullptr, Scale(position.x, own), Scale(position.y, own),
                 Scale(size.width, own), Scale(size.height, own), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return hwnd;
}

Window Win32Toolkit::CreateHiddenWindow() {
  const HWND hwnd = CreateTopLevel(kHiddenClassW, L"", 0, WS_EX_TOOLWINDOW, {0, 0}, {0, 0}, nullptr,
                                   std::make_unique<TopLevelState>(this));
  return ToWindow(hwnd);
}

Window Win32Toolkit::CreateTopLevelWindow(const WindowSpec& params) {
  auto state = std::make_unique<TopLevelState>(this);
  state->events = params.events;
  state->dialog = params.owner != Window::None;
  const std::u16string caption = Wide(params.caption.view());
  const HWND hwnd = CreateTopLevel(kTopLevelClassW, W(caption), kTopLevelStyle, 0, params.position,
                                   params.size, ToHwnd(params.owner), std::move(state));
  if (hwnd) {
    const HFONT font = FontFor(Font::DefaultGui, FindTopLevel(hwnd)->dpi);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return ToWindow(hwnd);
}

UINT Win32Toolkit::DpiOfTopLevel(HWND hwnd) {
  const TopLevelState* state = FindTopLevel(hwnd);
  return state ? state->dpi : SystemDpi();
}

Size Win32Toolkit::OuterSize(Window window) {
  const HWND hwnd = ToHwnd(window);
  RECT r{};
  GetWindowRect(hwnd, &r);
  const UINT dpi = DpiOfTopLevel(hwnd);
  return {Unscale(r.right - r.left, dpi), Unscale(r.bottom - r.top, dpi)};
}

void Win32Toolkit::SetOuterSize(Window window, Size size) {
  const HWND hwnd = ToHwnd(window);
  const UINT dpi = DpiOfTopLevel(hwnd);
  SetWindowPos(hwnd, nullptr, 0, 0, Scale(size.width, dpi), Scale(size.height, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Windows frames a window when it creates it: the frame is known from then on, and a change of
// it (of DPI) is scaled with the window, so onFrameChanged is not raised.
Size Win32Toolkit::FrameSize(Window window) {
  const HWND hwnd = ToHwnd(window);
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  const UINT dpi = DpiOfTopLevel(hwnd);
  return {Unscale((outer.right - outer.left) - (client.right - client.left), dpi),
          Unscale((outer.bottom - outer.top) - (client.bottom - client.top), dpi)};
}

void Win32Toolkit::PlaceWindow(Window window, Point position, Size size) {
  const HWND hwnd = ToHwnd(window);
  const UINT dpi = DpiOfTopLevel(hwnd);
  SetWindowPos(hwnd, nullptr, Scale(position.x, dpi), Scale(position.y, dpi),
               Scale(size.width, dpi), Scale(size.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

Font Win32Toolkit::MakeFont(const FontSpec& params) {
  // The font of the system's DPI is the handle; FontFor makes those of other DPIs from the
  // FontSpec kept for it.
  const HFONT font = CreateFontAt(params, SystemDpi());
  if (!font) return Font::DefaultGui;
  const auto handle = static_cast<Font>(reinterpret_cast<std::uintptr_t>(font));
  fontSpecs_.try_emplace(handle, std::string(params.face.view()), params);
  return handle;
}

HFONT Win32Toolkit::CreateFontAt(const FontSpec& params, UINT dpi) {
  auto key = std::make_tuple(std::string(params.face.view()), params.height, params.weight,
                             params.italic, params.underline, params.strikeOut, dpi);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  lf.lfHeight = Scale(params.height, dpi);
  lf.lfWeight = params.weight;
  lf.lfItalic = params.italic;
  lf.lfUnderline = params.underline;
  lf.lfStrikeOut = params.strikeOut;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = PROOF_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // The face names are GBK ("宋体"); Windows knows them by their UTF-16 names.
  const std::u16string face = Wide(params.face.view());
  std::memcpy(lf.lfFaceName, face.data(),
              (face.size() < LF_FACESIZE ? face.size() : LF_FACESIZE - 1) * sizeof(wchar_t));
  const HFONT font = CreateFontIndirectW(&lf);
  if (font) fonts_.emplace(std::move(key), font);
  return font;
}

HFONT Win32Toolkit::FontFor(Font font, UINT dpi) {
  const UINT systemDpi = SystemDpi();
  if (dpi == systemDpi) return ToHfont(font);
  if (font == Font::DefaultGui) {
    // The stock font is made for the system's DPI; a screen of another one gets it rescaled.
    auto [it, inserted] = scaledGuiFonts_.try_emplace(dpi, nullptr);
    if (inserted) {
      LOGFONTW lf{};
      GetObjectW(DefaultGuiFont(), sizeof lf, &lf);
      lf.lfHeight = MulDiv(lf.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi));
      it->second = CreateFontIndirectW(&lf);
    }
    return it->second ? it->second : DefaultGuiFont();
  }
  auto it = fontSpecs_.find(font);
  if (it == fontSpecs_.end()) return ToHfont(font);
  FontSpec atDpi = it->second.second;
  atDpi.face = lookup::GbkView(it->second.first);
  const HFONT scaled = CreateFontAt(atDpi, dpi);
  return scaled ? scaled : ToHfont(font);
}

namespace {

// Windows names an edit box after the label just before it, which here is a button: the layout
// names the boxes. Labels, of our own class, would read as focusable "client" objects; Wine
// reads buttons so too.
AccessibleOverrides AccessibleFor(const ControlSpec& params) {
  AccessibleOverrides accessible;
  switch (params.kind) {
    case ControlKind::EditBox:
      accessible.name = Wide(params.accessibleName.view());
      if (params.readOnly) accessible.statesAdded = STATE_SYSTEM_READONLY;
      break;
    case ControlKind::Label:
      accessible.nameIsText = true;
      accessible.role = ROLE_SYSTEM_STATICTEXT;
      accessible.statesAdded = STATE_SYSTEM_READONLY;
      accessible.statesRemoved = STATE_SYSTEM_FOCUSABLE;
      break;
    case ControlKind::Button:
      accessible.role = ROLE_SYSTEM_PUSHBUTTON;
      break;
  }
  return accessible;
}

struct ControlClass {
  const wchar_t* name = L"BUTTON";
  DWORD style = 0;
  DWORD exStyle = 0;
};

ControlClass ClassFor(const ControlSpec& params) {
  ControlClass c;
  c.style = WS_CHILD | WS_CLIPSIBLINGS | (params.tabStop ? WS_TABSTOP : 0);
  switch (params.kind) {
    case ControlKind::EditBox:
      c.name = L"EDIT";
      c.style |= ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
      if (params.readOnly) c.style |= ES_READONLY;
      // A box to be read whole has its bar from the start: the edit control keeps a bar it has
      // (disabled while the text fits) and cannot be given one later.
      if (params.verticalScrollBar || (params.readOnly && params.scrollsWithWindowKeys)) {
        c.style |= WS_VSCROLL;
      }
      c.exStyle = params.border == EditBorder::SunkenEdge ? WS_EX_CLIENTEDGE
                                                          : WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE;
      break;
    case ControlKind::Label:
      c.name = kLabelClassW;
      break;
    case ControlKind::Button:
      c.style |= BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
      break;
  }
  return c;
}

}  // namespace

Control Win32Toolkit::CreateControl(Window window, const ControlSpec& params) {
  const HWND parent = ToHwnd(window);
  auto state = std::make_unique<ControlState>(this);
  const UINT dpi = DpiOfTopLevel(parent);
  state->controlKind = params.kind;
  state->parent = parent;
  state->position = params.position;
  state->size = params.size;
  state->layoutFont = params.font;
  state->font = FontFor(params.font, dpi);
  state->textColour = params.textColour;
  state->background = params.background;
  state->onClick = params.onClick;
  state->accessible = AccessibleFor(params);

  const ControlClass controlClass = ClassFor(params);
  const std::u16string text = Wide(params.text.view());
  ControlState* raw = state.get();
  const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextControlId_++));
  const HWND hwnd =
      CreateWindowExW(controlClass.exStyle, controlClass.name, W(text), controlClass.style,
                      Scale(params.position.x, dpi), Scale(params.position.y, dpi),
                      Scale(params.size.width, dpi), Scale(params.size.height, dpi), parent, id,
                      instance_, params.kind == ControlKind::Label ? raw : nullptr);
  if (!hwnd) return Control::None;
  raw->hwnd = hwnd;
  controls_.emplace(hwnd, std::move(state));
  if (params.kind != ControlKind::Label) Subclass(*raw);
  if (params.kind == ControlKind::EditBox) SetUpEditBox(*raw, params);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(raw->font), FALSE);
  return ToControl(hwnd);
}

void Win32Toolkit::Subclass(ControlState& control) {
  // The system's edit box and button, with their WM_GETOBJECT answered here.
  SetWindowLongPtrW(control.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
  control.baseProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
}

void Win32Toolkit::SetUpEditBox(ControlState& box, const ControlSpec& params) {
  if (params.readOnly && params.scrollsWithWindowKeys) {
    if (TopLevelState* top = FindTopLevel(box.parent)) top->scrolledByKeys = box.hwnd;
  }
  // A multi-line edit box otherwise stops typing and pasting at 32,767 characters.
  SendMessageW(box.hwnd, EM_SETLIMITTEXT, 0, 0);
  if (params.readOnly && params.wrapsOnlyAtSpaces) {
    SendMessageW(box.hwnd, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&BreakAtSpacesOnly));
    box.fillsLines = true;
  }
}

void Win32Toolkit::StackControls(Window, std::span<const Control> topToBottom) {
  HWND above = HWND_TOP;
  for (Control c : topToBottom) {
    const HWND hwnd = ToHwnd(c);
    if (!hwnd) continue;
    SetWindowPos(hwnd, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = hwnd;
  }
}

void Win32Toolkit::ShowControl(Control control) {
  ::ShowWindow(ToHwnd(control), SW_SHOW);
}

void Win32Toolkit::ShowWindow(Window window) {
  ::ShowWindow(ToHwnd(window), SW_SHOW);
}

lookup::GbkText Win32Toolkit::ControlText(Control control) {
  const HWND hwnd = ToHwnd(control);
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // The box's UTF-16 text, then code page 936 by name: a character it cannot hold becomes "?".
  const auto capacity = static_cast<std::size_t>(length) + 1;
  std::u16string wide;
  try {
    wide.resize(capacity);
  } catch (const std::bad_alloc&) {
    lookup::ReportOutOfMemory(capacity * sizeof(char16_t));
  }
  const int copied =
      GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(wide.data()), static_cast<int>(capacity));
  wide.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return encoding::GbkFromUtf16(wide);
}

void Win32Toolkit::SetControlText(Control control, lookup::GbkView text) {
  SetWindowTextW(ToHwnd(control), W(Wide(text.view())));
}

Control Win32Toolkit::FocusedControl() {
  const HWND focus = GetFocus();
  return controls_.contains(focus) ? ToControl(focus) : Control::None;
}

void Win32Toolkit::SetFocus(Control control) {
  ::SetFocus(ToHwnd(control));
}

void Win32Toolkit::RequestClose(Window window) {
  SendMessageW(ToHwnd(window), WM_CLOSE, 0, 0);
}

void Win32Toolkit::DestroyWindow(Window window) {
  ::DestroyWindow(ToHwnd(window));
}

void Win32Toolkit::PostDeferredRequest(Window window) {
  PostMessageW(ToHwnd(window), deferredRequestMessage_, 0, 0);
}

void Win32Toolkit::EnableWindow(Window window, bool enable) {
  ::EnableWindow(ToHwnd(window), enable ? TRUE : FALSE);
}

bool Win32Toolkit::IsWindowEnabled(Window window) {
  return ::IsWindowEnabled(ToHwnd(window)) != FALSE;
}

bool Win32Toolkit::OfferKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  Key key;
  // Bit 30 of lParam: the key was down before this message, an automatic repeat.
  const bool repeat = (msg.lParam & (1 << 30)) != 0;
  if (msg.wParam == VK_ESCAPE) {
    key = repeat ? Key::EscapeRepeat : Key::Escape;
  } else if (msg.wParam == VK_TAB) {
    key = GetKeyState(VK_SHIFT) < 0 ? Key::ShiftTab : Key::Tab;
  } else if (msg.wParam == VK_RETURN && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 &&
             GetKeyState(VK_MENU) >= 0) {
    key = repeat ? Key::CtrlEnterRepeat : Key::CtrlEnter;
  } else {
    return false;
  }
  TopLevelState* state = FindTopLevel(GetAncestor(msg.hwnd, GA_ROOT));
  if (!state || !state->events.onKey) return false;
  const auto onKey = state->events.onKey;  // the handler may destroy the window
  return onKey(key);
}

bool Win32Toolkit::ScrollByKey(const MSG& msg) {
  // A button does nothing with these keys; an edit box moves its caret with them, and keeps them.
  if (msg.message != WM_KEYDOWN || GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0) {
    return false;
  }
  const ControlState* control = FindControl(msg.hwnd);
  if (!control || control->controlKind != ControlKind::Button) return false;
  const TopLevelState* window = FindTopLevel(control->parent);
  if (!window || !window->scrolledByKeys) return false;
  WPARAM action = 0;
  switch (msg.wParam) {
    case VK_UP:
      action = SB_LINEUP;
      break;
    case VK_DOWN:
      action = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      action = SB_PAGEUP;
      break;
    case VK_NEXT:
      action = SB_PAGEDOWN;
      break;
    case VK_HOME:
      action = SB_TOP;
      break;
    case VK_END:
      action = SB_BOTTOM;
      break;
    default:
      return false;
  }
  // As the box's scroll bar scrolls it: its caret and the focus stay where they are.
  SendMessageW(window->scrolledByKeys, WM_VSCROLL, action, 0);
  return true;
}

bool Win32Toolkit::SelectAll(const MSG& msg) {
  // Ctrl+A selects the whole text of an edit box, as in Qt's edit boxes and newer Windows' own;
  // Wine's edit control, like older Windows', has no such key. Read-only or not.
  if (msg.message != WM_KEYDOWN || msg.wParam != 'A' || GetKeyState(VK_CONTROL) >= 0 ||
      GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0) {
    return false;
  }
  const ControlState* control = FindControl(msg.hwnd);
  if (!control || control->controlKind != ControlKind::EditBox) return false;
  SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
  return true;
}

// The loops take and dispatch messages with the W functions. The A pair hands a typed
// double-byte character on as two single-byte WM_CHAR messages and joins them again in the
// code page of the keyboard layout, not the ANSI one: under Wine, whose layout comes from the
// X keyboard, 啊 arrived in the input box as "??".
void Win32Toolkit::Dispatch(const MSG& msg) {
  if (OfferKey(msg)) return;
  if (SelectAll(msg)) return;
  if (ScrollByKey(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int Win32Toolkit::RunEventLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

void Win32Toolkit::PostQuit(int exitCode) {
  PostQuitMessage(exitCode);
}

void Win32Toolkit::RunUntilDestroyed(Window window) {
  const HWND hwnd = ToHwnd(window);
  MSG msg;
  while (topLevels_.contains(hwnd)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW took the quit message off the queue: put it back for the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (got < 0) return;
    Dispatch(msg);
  }
}

void Win32Toolkit::ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) {
  const std::u16string t = Wide(text.view()), c = Wide(caption.view());
  CopyableMessageBox(nullptr, W(t), W(c), MB_OK | MB_ICONERROR);
}

void Win32Toolkit::ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView utf8Path,
                                  lookup::GbkView caption, BoxKind kind) {
  // The path straight from UTF-8, so that a name in any script shows as it is; only the fixed
  // texts go through code page 936.
  std::u16string t = Wide(text.view());
  const std::string_view path = utf8Path.view();
  if (!path.empty()) {
    const int size = static_cast<int>(path.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
    if (units > 0) {
      std::u16string wide(static_cast<std::size_t>(units), u'\0');
      MultiByteToWideChar(CP_UTF8, 0, path.data(), size, reinterpret_cast<wchar_t*>(wide.data()),
                          units);
      t += wide;
    }
  }
  const std::u16string c = Wide(caption.view());
  // Owned by the window: the box disables it while it is up and gives it back enabled and
  // active; Enter and Esc press OK through the box's own dialog manager.
  const HWND ownerHwnd = FindTopLevel(ToHwnd(owner)) ? ToHwnd(owner) : nullptr;
  CopyableMessageBox(ownerHwnd, W(t), W(c),
                     MB_OK | (kind == BoxKind::kInformation ? MB_ICONINFORMATION : MB_ICONERROR));
}

namespace {

// The callbacks of the timers running, by their IDs. A thread timer (no window) is dispatched
// from any loop of the thread, a message box's included.
std::map<UINT_PTR, std::function<void()>>& Timers() {
  static std::map<UINT_PTR, std::function<void()>> timers;
  return timers;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);  // once
  const auto it = Timers().find(id);
  if (it == Timers().end()) return;
  const std::function<void()> onTimeout = std::move(it->second);
  Timers().erase(it);
  onTimeout();
}

}  // namespace

void Win32Toolkit::StartTimer(int milliseconds, std::function<void()> onTimeout) {
  const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(std::max(milliseconds, 0)), OnTimer);
  if (id != 0) Timers()[id] = std::move(onTimeout);
}

void Win32Toolkit::SetBusyPointer(bool busy) {
  // No message is taken while the work runs, so nothing (no WM_SETCURSOR) puts the class cursor
  // back in the meantime.
  if (busy) {
    cursorBeforeBusy_ = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  } else {
    SetCursor(cursorBeforeBusy_ ? cursorBeforeBusy_
                                : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
    cursorBeforeBusy_ = nullptr;
  }
}

Win32Toolkit::TopLevelState* Win32Toolkit::FindTopLevel(HWND hwnd) {
  auto it = topLevels_.find(hwnd);
  return it == topLevels_.end() ? nullptr : it->second.get();
}

Win32Toolkit::ControlState* Win32Toolkit::FindControl(HWND hwnd) {
  auto it = controls_.find(hwnd);
  return it == controls_.end() ? nullptr : it->second.get();
}

HBRUSH Win32Toolkit::SolidBrush(COLORREF colour) {
  auto [it, inserted] = brushes_.try_emplace(colour, nullptr);
  if (inserted) it->second = CreateSolidBrush(colour);
  return it->second;
}

LRESULT CALLBACK Win32Toolkit::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Nothing may unwind through the system's frames: an exception here is a fault of ours, and
  // the process stops rather than run on with a half-handled message.
  try {
    auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      data = static_cast<WindowData*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      if (data) {
        data->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
        Win32Toolkit& toolkit = *data->toolkit;
        if (data->kind == WindowData::Kind::TopLevel && toolkit.pendingTopLevel_.get() == data) {
          toolkit.topLevels_.emplace(hwnd, std::move(toolkit.pendingTopLevel_));
        }
      }
    }
    if (!data) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (data->kind == WindowData::Kind::TopLevel) {
      return data->toolkit->OnTopLevelMessage(*static_cast<TopLevelState*>(data), msg, wParam,
                                              lParam);
    }
    return data->toolkit->OnLabelMessage(*static_cast<ControlState*>(data), msg, wParam, lParam);
  } catch (...) {
    std::terminate();
  }
}

LRESULT CALLBACK Win32Toolkit::ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    auto* control = reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!control || !control->baseProc) return DefWindowProcW(hwnd, msg, wParam, lParam);
    const WNDPROC base = control->baseProc;
    if (control->fillsLines) {
      if (const std::optional<LRESULT> r = OnFilledBoxMessage(*control, msg, wParam, lParam)) {
        return *r;
      }
    }
    if (msg == WM_GETOBJECT) {
      if (const LRESULT r = AnswerGetObject(hwnd, wParam, lParam, control->accessible)) return r;
    } else if (msg == WM_NCDESTROY) {
      // The state goes with the parent's (OnNcDestroy); the window ends as the system's own.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    }
    return CallWindowProcW(base, hwnd, msg, wParam, lParam);
  } catch (...) {
    std::terminate();
  }
}

std::optional<LRESULT> Win32Toolkit::OnFilledBoxMessage(ControlState& box, UINT msg, WPARAM wParam,
                                                        LPARAM lParam) {
  const HWND hwnd = box.hwnd;
  const WNDPROC base = box.baseProc;
  switch (msg) {
    case WM_SETTEXT:
      box.text = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : u"";
      return SetFilledText(hwnd, base, box.text, box.softBreaks);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(box.text.size());
    case WM_GETTEXT:
      return GetFilledText(box.text, wParam, lParam);
    case WM_COPY:
    case WM_CUT:  // the box is read-only: a cut only copies
      CopyFilledSelection(hwnd, base, box.text, box.softBreaks);
      return 0;
    case WM_KEYDOWN:
      // Ctrl+Insert copies inside the control, without a WM_COPY.
      if (wParam == VK_INSERT && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 &&
          GetKeyState(VK_MENU) >= 0) {
        CopyFilledSelection(hwnd, base, box.text, box.softBreaks);
        return 0;
      }
      break;
    case WM_SETFONT:
    case WM_SIZE: {
      // Another font or width (a change of DPI) fills the lines again.
      const LRESULT result = CallWindowProcW(base, hwnd, msg, wParam, lParam);
      if (!box.text.empty()) SetFilledText(hwnd, base, box.text, box.softBreaks);
      return result;
    }
    default:
      break;
  }
  return std::nullopt;
}

LRESULT Win32Toolkit::OnTopLevelMessage(TopLevelState& state, UINT msg, WPARAM wParam,
                                        LPARAM lParam) {
  const HWND hwnd = state.hwnd;
  switch (msg) {
    case WM_ACTIVATE:
      OnActivate(state, wParam);
      break;  // DefWindowProcW gives the window itself the focus, which OnSetFocus passes on
    case WM_SETFOCUS:
      OnSetFocus(state);
      return 0;
    case WM_CLOSE:
      OnClose(state);
      return 0;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return OnControlColour(state, msg, wParam, lParam);
    case WM_SETFONT:
      state.font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state.font);
    case WM_SYSCOLORCHANGE:
      // The labels paint with the face colour of the moment.
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    case WM_DPICHANGED:
      OnDpiChanged(state, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETOBJECT:
      if (state.dialog) {
        if (const LRESULT r = AnswerGetObject(hwnd, wParam, lParam, {.role = ROLE_SYSTEM_DIALOG}))
          return r;
      }
      break;
    case WM_NCDESTROY: {
      const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
      OnNcDestroy(hwnd);
      return result;
    }
    default:
      if (msg == deferredRequestMessage_ && msg != 0) {
        OnDeferredRequest(state);
        return 0;
      }
      if (msg == redirectActivationMessage_ && msg != 0) {
        OnRedirectActivation(hwnd);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Win32Toolkit::OnActivate(TopLevelState& state, WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    const Control control = focus && IsChild(state.hwnd, focus) ? FocusedControl() : Control::None;
    if (const auto handler = state.events.onDeactivated) handler(control);
    return;
  }
  // A disabled window (the main window under the About window) can still be activated from
  // outside, by the task bar for one; it is reported once this message is through, so that
  // the handler can pass the activation on.
  if (!::IsWindowEnabled(state.hwnd)) {
    PostMessageW(state.hwnd, redirectActivationMessage_, 0, 0);
  }
}

void Win32Toolkit::OnRedirectActivation(HWND hwnd) {
  if (::IsWindowEnabled(hwnd) || GetActiveWindow() != hwnd) return;
  TopLevelState* state = FindTopLevel(hwnd);
  if (!state) return;
  if (const auto handler = state->events.onActivated) handler();
}

void Win32Toolkit::OnSetFocus(TopLevelState& state) {
  // DefWindowProc gives an activated window the focus itself; the handler passes it on. A
  // disabled window is reported by OnRedirectActivation.
  if (!::IsWindowEnabled(state.hwnd)) return;
  if (const auto handler = state.events.onActivated) handler();
}

void Win32Toolkit::ActivateWindow(Window window) {
  const HWND hwnd = ToHwnd(window);
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
}

// Moved to a screen of another DPI: the window takes the rectangle Windows suggests, its controls
// their places and fonts at the new DPI.
void Win32Toolkit::OnDpiChanged(TopLevelState& state, UINT dpi, const RECT& suggested) {
  if (dpi == 0) return;
  state.dpi = dpi;
  state.font = FontFor(Font::DefaultGui, dpi);
  SetWindowPos(state.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (auto& [hwnd, control] : controls_) {
    if (control->parent != state.hwnd) continue;
    SetWindowPos(hwnd, nullptr, Scale(control->position.x, dpi), Scale(control->position.y, dpi),
                 Scale(control->size.width, dpi), Scale(control->size.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    control->font = FontFor(control->layoutFont, dpi);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control->font), TRUE);
  }
}

void Win32Toolkit::OnClose(TopLevelState& state) {
  // No DefWindowProcW: it would destroy the window on its own. The handler decides.
  if (const auto handler = state.events.onCloseRequest) handler();
}

void Win32Toolkit::OnDeferredRequest(TopLevelState& state) {
  if (const auto handler = state.events.onDeferredRequest) handler();
}

void Win32Toolkit::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return;
  ControlState* control = FindControl(reinterpret_cast<HWND>(lParam));
  if (!control || control->controlKind != ControlKind::Button) return;
  // Copied, because the operation may destroy the window and this control's state with it.
  if (const auto onClick = control->onClick) onClick();
}

LRESULT Win32Toolkit::OnControlColour(TopLevelState& state, UINT msg, WPARAM wParam,
                                      LPARAM lParam) {
  ControlState* control = FindControl(reinterpret_cast<HWND>(lParam));
  if (!control || control->controlKind != ControlKind::EditBox) {
    return DefWindowProcW(state.hwnd, msg, wParam, lParam);
  }
  const auto dc = reinterpret_cast<HDC>(wParam);
  const COLORREF background = ToColorRef(control->background);
  SetTextColor(dc, ToColorRef(control->textColour));
  SetBkColor(dc, background);
  return reinterpret_cast<LRESULT>(SolidBrush(background));
}

void Win32Toolkit::OnNcDestroy(HWND hwnd) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  auto it = topLevels_.find(hwnd);
  if (it == topLevels_.end()) return;
  std::unique_ptr<TopLevelState> state = std::move(it->second);
  topLevels_.erase(it);
  // The children are gone by now, since their WM_NCDESTROY comes before their parent's.
  std::erase_if(controls_, [hwnd](const auto& entry) { return entry.second->parent == hwnd; });
  if (state->events.onDestroyed) state->events.onDestroyed();
}

LRESULT Win32Toolkit::OnLabelMessage(ControlState& label, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = label.hwnd;
  switch (msg) {
    case WM_PAINT:
      OnPaintLabel(label);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole area itself
    case WM_SETFONT:
      label.font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(label.font);
    case WM_GETOBJECT:
      if (const LRESULT r = AnswerGetObject(hwnd, wParam, lParam, label.accessible)) return r;
      break;
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return result;
    }
    case WM_NCDESTROY:
      // The state itself goes with the parent's (OnNcDestroy).
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Win32Toolkit::OnPaintLabel(ControlState& label) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(label.hwnd, &ps);
  FillRect(dc, &ps.rcPaint, SolidBrush(ToColorRef(label.background)));
  const HGDIOBJ previous = SelectObject(dc, label.font ? label.font : DefaultGuiFont());
  SetTextColor(dc, ToColorRef(label.textColour));
  SetBkMode(dc, TRANSPARENT);
  // Reads the whole text, however long; a fixed buffer would cut it without a word.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label.hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(label.hwnd, text.data(), static_cast<int>(text.size()));
  RECT client;
  GetClientRect(label.hwnd, &client);
  DrawTextW(dc, text.data(), length, &client, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP);
  SelectObject(dc, previous);
  EndPaint(label.hwnd, &ps);
}

}  // namespace quwei::ui::win32
