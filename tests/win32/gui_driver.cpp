/*
 * Builds keyboard and mouse events and puts them into the system's input queue, and reads the
 * state of windows back with messages, window queries and screen copies. Strokes and clicks end in
 * Send, which does not wait for their effect, so a caller follows them with a wait on something it
 * can read here. The functions share no state of their own; what links them is the desktop, with
 * its one pointer, focus and z-order. Window texts are fetched as UTF-16 and turned into code page
 * 936 for comparison.
 */
#include "win32/gui_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace quwei::win32test {

bool HaveDisplay() {
  char value[256];
  const DWORD n = GetEnvironmentVariableA("DISPLAY", value, sizeof value);
  // Zero means unset or empty; a value that does not fit gives the size it needs, which is no less
  // than the buffer's.
  return n > 0 && n < sizeof value;
}

namespace {

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// One SendInput call for the whole batch keeps other input from landing between a modifier and its
// key.
void Send(std::vector<INPUT>& inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

void PressKey(WORD vk, bool shift, bool alt, bool control, int repeats) {
  std::vector<INPUT> in;
  if (shift) in.push_back(KeyInput(VK_SHIFT, false));
  if (control) in.push_back(KeyInput(VK_CONTROL, false));
  if (alt) in.push_back(KeyInput(VK_MENU, false));
  // The bound is inclusive: repeats = 2 gives three presses and then a single release, and 0 gives
  // an ordinary stroke.
  for (int i = 0; i <= repeats; ++i) in.push_back(KeyInput(vk, false));
  in.push_back(KeyInput(vk, true));
  if (alt) in.push_back(KeyInput(VK_MENU, true));
  if (control) in.push_back(KeyInput(VK_CONTROL, true));
  if (shift) in.push_back(KeyInput(VK_SHIFT, true));
  Send(in);
}

// Trades two files with a helper outside: "request" carries a line such as "alt+F4 50", and the
// appearance of "done" is the answer. False also covers a request that could not be written and an
// answer that never came.
bool HoldKeyInX(const char* keysym, int ms) {
  char folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("QUWEI_TEST_X_KEYS", folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return false;
  const std::string base = std::string("Z:") + folder;  // Wine's Z: is the Unix root
  const std::string request = base + "/request", done = base + "/done";
  // An answer left by an earlier request would otherwise end the wait below at once.
  DeleteFileA(done.c_str());
  const std::string line = std::string(keysym) + " " + std::to_string(ms) + "\n";
  const std::string part = request + ".part";
  if (FILE* f = std::fopen(part.c_str(), "wb")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  } else {
    return false;
  }
  // The rename makes the request appear whole, so its reader cannot meet a half-written line.
  // MoveFileA does not replace a file, so a request still lying there gives false.
  if (!MoveFileA(part.c_str(), request.c_str())) return false;
  // The time limit starts from the hold itself: 50 ms allows 20050 ms.
  return WaitFor([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; },
                 std::chrono::milliseconds(ms) + 20000ms);
}

void PressAltF4() {
  if (!HoldKeyInX("alt+F4", 50)) PressKey(VK_F4, false, /*alt=*/true);
}

void PressKeypadEnter(bool control) {
  std::vector<INPUT> in;
  if (control) in.push_back(KeyInput(VK_CONTROL, false));
  for (bool up : {false, true}) {
    in.push_back(KeyInput(VK_RETURN, up));
    // The main Enter and the keypad's share VK_RETURN; only the extended flag tells them apart.
    in.back().ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  if (control) in.push_back(KeyInput(VK_CONTROL, true));
  Send(in);
}

void TypeUnicode(std::wstring_view text) {
  std::vector<INPUT> in;
  // Goes by UTF-16 unit, so a character outside the basic plane is sent as its two surrogates,
  // each with its own press and release. wVk stays 0, as KEYEVENTF_UNICODE requires.
  for (wchar_t c : text) {
    for (bool up : {false, true}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = static_cast<WORD>(c);
      i.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      in.push_back(i);
    }
  }
  Send(in);
}

void PostGbkChars(HWND edit, std::string_view gbk) {
  // Without the cast a signed char such as 0xB0 would be sign-extended in the WPARAM.
  for (char c : gbk) PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void ClickAt(POINT screen) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  auto mouse = [&](DWORD flags) {
    INPUT i{};
    i.type = INPUT_MOUSE;
    // Rounded up: the system maps back with a truncating (x * size) >> 16.
    i.mi.dx = (screen.x * 65536 + w - 1) / w;
    // With h = 720 and y = 1 this gives 92, and 92 * 720 >> 16 is 1 again; plain division would
    // give 91, which maps back to 0.
    i.mi.dy = (screen.y * 65536 + h - 1) / h;
    // Every event carries the place: a button event without MOUSEEVENTF_MOVE happens wherever
    // the pointer is, and the X server can still report it at its old place for a moment.
    i.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return i;
  };
  std::vector<INPUT> move{mouse(0)};
  Send(move);
  // The button waits until the pointer is seen at its place. A timeout is only reported on stderr
  // and the click is sent all the same, so callers must check its effect.
  if (!WaitFor(
          [&] {
            POINT p;
            return GetCursorPos(&p) && p.x == screen.x && p.y == screen.y;
          },
          2000ms)) {
    POINT p{};
    GetCursorPos(&p);
    std::fprintf(stderr, "the pointer went to %ld,%ld instead of %ld,%ld\n", p.x, p.y, screen.x,
                 screen.y);
  }
  std::vector<INPUT> press{mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)};
  Send(press);
}

void Click(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Walks left along the middle of the caption, from just inside the right frame to the window's
// centre. When no pixel answers HTCLOSE it gives false and leaves the point unwritten.
bool CloseBoxPoint(HWND window, POINT* point) {
  RECT r;
  GetWindowRect(window, &r);
  const int frame = GetSystemMetrics(SM_CYFIXEDFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int y = r.top + frame + caption / 2;
  for (int x = r.right - frame - 2; x > r.left + (r.right - r.left) / 2; --x) {
    const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit == HTCLOSE) {
      // The middle of the close box's run of pixels.
      int left = x;
      // x is the rightmost pixel of the run. If the run goes from 560 to 577, the point is at 568.
      while (left > r.left &&
             SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE) {
        --left;
      }
      *point = {(left + x) / 2, y};
      return true;
    }
  }
  return false;
}

std::wstring WideTextOf(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // WM_GETTEXT counts the terminator in the size it is given but not in its result, hence one more
  // here and the resize after the copy.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const auto copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::string TextOf(HWND window) {
  return Gbk(WideTextOf(window));
}

std::vector<std::wstring> LinesOf(HWND edit) {
  std::vector<std::wstring> lines;
  const auto count = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  for (int line = 0; line < count; ++line) {
    // EM_LINELENGTH takes a character index, not a line number, so the line's first character is
    // looked up. The buffer holds at least one unit, as an empty line still needs room for the
    // size WORD.
    const auto index = SendMessageW(edit, EM_LINEINDEX, line, 0);
    // EM_GETLINE takes the buffer's size in its first WORD, and writes no terminator.
    std::wstring text(std::max<std::size_t>(
                          static_cast<std::size_t>(SendMessageW(edit, EM_LINELENGTH, index, 0)), 1),
                      L'\0');
    *reinterpret_cast<WORD*>(text.data()) = static_cast<WORD>(text.size());
    // The count returned cuts off what is left of the size WORD: an empty line gives 0 and so an
    // empty string.
    text.resize(static_cast<std::size_t>(
        SendMessageW(edit, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data()))));
    lines.push_back(text);
  }
  return lines;
}

RECT ClientRectInParent(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  // A RECT is passed as its two corner points; the null source window stands for screen
  // coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::vector<HWND> ChildrenTopToBottom(HWND parent) {
  std::vector<HWND> children;
  // Direct children only. Callers index this list by position, so its order matters.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    children.push_back(h);
  }
  return children;
}

HWND FocusOfThreadOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // GetFocus sees only the calling thread's own queue; this query also reaches threads of other
  // processes. Null means either that it failed or that nothing there has the focus.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

HWND ActiveOfThreadOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndActive;
}

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  // EnumWindows returns only after the last callback, so handing it the address of a local is
  // sound.
  EnumWindows(
      [](HWND w, LPARAM lp) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == s->pid && IsWindowVisible(w)) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ExpectCentredWithOuterSize(HWND window, int width, int height) {
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  // A width of 587 on a screen of 1024 puts the left edge at 437 / 2 = 218.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

HWND FindTopLevel(DWORD pid, const char* className, std::string_view caption) {
  struct Search {
    DWORD pid;
    const char* className;
    std::string_view caption;
    HWND found = nullptr;
  } search{pid, className, caption};
  EnumWindows(
      [](HWND h, LPARAM p) CALLBACK -> BOOL {
        auto& s = *reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        // The text comes last because reading it sends messages to the window, which then go only
        // to visible windows of the right process and class.
        if ((s.pid == 0 || owner == s.pid) && IsWindowVisible(h) && ClassOf(h) == s.className &&
            TextOf(h) == s.caption) {
          s.found = h;
          // Ends the enumeration, so the topmost match wins.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

GivenColours ColoursGiven(HWND control, UINT msg) {
  GivenColours given;
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  // Marker colours: if the parent sets none, these come back and show that it did not.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      GetParent(control), msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  given.text = GetTextColor(dc);
  given.background = GetBkColor(dc);
  LOGBRUSH lb{};
  // Only a solid brush has one colour to report. gotBrush tells a black brush, whose colour is 0,
  // from none.
  if (brush && GetObjectA(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID) {
    given.brush = lb.lbColor;
    given.gotBrush = true;
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return given;
}

LOGFONTW FontOf(HWND window) {
  LOGFONTW lf{};
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  // A null font means the window uses the system font; the structure then stays zeroed.
  if (font) GetObjectW(font, sizeof lf, &lf);
  return lf;
}

Pixels CaptureClient(HWND window) {
  Pixels p;
  RECT r;
  GetClientRect(window, &r);
  p.width = r.right;
  p.height = r.bottom;
  // From the screen, as it is shown: a window DC of another process gives nothing to read.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const HDC source = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(source);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  // Top-down rows match the indexing of Pixels::At, and 32-bit pixels leave no padding between
  // rows, so one flat loop can copy them.
  bi.bmiHeader.biHeight = -p.height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, p.width, p.height, source, origin.x, origin.y, SRCCOPY);
  // GDI may batch the BitBlt; it must be finished before the bits are read directly.
  GdiFlush();
  const auto* px = static_cast<const DWORD*>(bits);
  p.rgb.resize(static_cast<size_t>(p.width * p.height));
  for (size_t i = 0; i < p.rgb.size(); ++i) {
    const DWORD v = px[i];  // 0x00RRGGBB
    // COLORREF has red in its low byte: 0x00FF8000 here becomes 0x000080FF.
    p.rgb[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, source);
  return p;
}

std::wstring DosPathOf(std::string_view unixPath) {
  using ToDos = WCHAR*(CDECL*)(const char*);
  // Looked up at run time because only Wine's kernel32 exports it; elsewhere the pointer is null
  // and the path is built by hand below.
  const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_dos_file_name")));
  const std::string path(unixPath);
  if (toDos) {
    if (WCHAR* dos = toDos(path.c_str())) {
      std::wstring result = dos;
      // Wine allocates the name on the process heap and leaves it to the caller to free.
      HeapFree(GetProcessHeap(), 0, dos);
      return result;
    }
  }
  std::wstring result = L"Z:" + std::wstring(path.begin(), path.end());
  for (wchar_t& c : result) {
    if (c == L'/') c = L'\\';
  }
  return result;
}

std::string Gbk(std::wstring_view text) {
  // The conversion calls treat a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted: 啊 gives n = 2,
  // the bytes B0 A1.
  const int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring Wide(std::string_view gbk) {
  if (gbk.empty()) return {};
  // Measures in UTF-16 units: the four bytes B0 A1 B0 A2 give n = 2.
  const int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
  return out;
}

}  // namespace quwei::win32test
