// quwei.exe on a screen of QUWEI_EXPECT_DPI (the prefix's LogPixels, scripts/wine-run's
// QUWEI_WINE_DPI): the layout's 96-DPI pixels scaled as Windows rounds, MulDiv(v, dpi, 96), for
// the outer size, the centred place, every control's place and size and the font heights.
// QUWEI_EXE names the built program.
#include <gtest/gtest.h>

#include <string>

#include "ui/texts.h"
#include "win32/app_session.h"
#include "win32/gui_driver.h"

namespace quwei::win32test {
namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// This process sees the program's windows in their real pixels only if it is aware of the DPI
// itself; otherwise Windows scales what it reads to 96 DPI.
void BecomeDpiAware() {
  using Fn = BOOL(WINAPI*)(HANDLE);
  const auto set = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, v2
}

UINT DpiOfWindow(HWND w) {
  using Fn = UINT(WINAPI*)(HWND);
  const auto get = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return get ? get(w) : 0;
}

// Before any window of this process exists.
const bool kAware = (BecomeDpiAware(), true);

int Scaled(int v, int dpi) {
  return MulDiv(v, dpi, 96);
}

TEST(QuweiExeDpi, WindowAndControlsScaledToTheScreen) {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the program needs an X server";
  std::wstring exe = Env(L"QUWEI_EXE");
  const int dpi = _wtoi(Env(L"QUWEI_EXPECT_DPI").c_str());
  if (exe.empty() || dpi == 0) GTEST_SKIP() << "QUWEI_EXE and QUWEI_EXPECT_DPI name no case";
  if (exe[0] == L'/') {
    char unix[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, exe.c_str(), -1, unix, sizeof unix, nullptr, nullptr);
    exe = DosPathOf(unix);
  }
  BecomeDpiAware();

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring commandLine = L"\"" + exe + L"\"";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  HWND main = nullptr;
  WaitFor([&] { return (main = FindTopLevel(pi.dwProcessId, "QuweiWindow", "MorvaneVer1.0")); },
          20000ms);
  ASSERT_NE(main, nullptr);

  EXPECT_EQ(static_cast<int>(DpiOfWindow(main)), dpi);
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(r.right - r.left, Scaled(587, dpi));
  EXPECT_EQ(r.bottom - r.top, Scaled(441, dpi));
  // Centred in 96-DPI pixels, then scaled: within a pixel of the middle of the screen.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
            screenHeight = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(r.left, Scaled((MulDiv(screenWidth, 96, dpi) - 587) / 2, dpi));
  EXPECT_EQ(r.top, Scaled((MulDiv(screenHeight, 96, dpi) - 441) / 2, dpi));

  // The controls from the top of the z-order: their 96-DPI rectangles and font heights.
  const struct {
    RECT rect;
    int fontHeight;  // 0: the default GUI font
  } expected[] = {
      // Font heights are read in the test below: a font handle does not cross processes.
      {{392, 352, 472, 376}, 0}, {{296, 352, 376, 376}, 0}, {{256, 384, 568, 408}, 0},
      {{488, 352, 568, 376}, 0}, {{200, 352, 280, 376}, 0}, {{104, 352, 184, 376}, 0},
      {{8, 120, 104, 144}, -16}, {{8, 8, 112, 24}, -16},    {{8, 152, 576, 352}, -19},
      {{8, 352, 88, 376}, 0},    {{8, 32, 576, 112}, -16},
  };
  const std::vector<HWND> children = ChildrenTopToBottom(main);
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    const RECT got = ClientRectInParent(children[i]);
    EXPECT_EQ(got.left, Scaled(expected[i].rect.left, dpi));
    EXPECT_EQ(got.top, Scaled(expected[i].rect.top, dpi));
    EXPECT_EQ(got.right - got.left, Scaled(expected[i].rect.right - expected[i].rect.left, dpi));
    EXPECT_EQ(got.bottom - got.top, Scaled(expected[i].rect.bottom - expected[i].rect.top, dpi));
  }

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The same toolkit in this process, where its fonts can be read: the two faces of the layout at
// their heights scaled, the rest in the default GUI font that Windows makes for this DPI.
TEST(ToolkitDpi, FontHeightsScaledToTheScreen) {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: windows need an X server";
  const int dpi = _wtoi(Env(L"QUWEI_EXPECT_DPI").c_str());
  if (dpi == 0) GTEST_SKIP() << "QUWEI_EXPECT_DPI names no case";
  AppSession session;
  session.Run([&](AppSession& s) {
    EXPECT_EQ(static_cast<int>(DpiOfWindow(s.Main())), dpi);
    const struct {
      const char* name;
      std::string_view face;
      int height;
    } expected[] = {
        {"标签1", ui::text::kSongFace, -16},
        {"编辑框1", ui::text::kSongFace, -16},
        {"编辑框3", ui::text::kKaiFace, -19},
    };
    for (const auto& e : expected) {
      SCOPED_TRACE(e.name);
      const LOGFONTW lf = FontOf(s.MainControl(e.name));
      EXPECT_TRUE(std::wstring_view(lf.lfFaceName) == Wide(e.face));
      EXPECT_EQ(lf.lfHeight, Scaled(e.height, dpi));
    }
    const auto button = SendMessageW(s.MainControl("按钮1"), WM_GETFONT, 0, 0);
    EXPECT_EQ(button, reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
  });
}

}  // namespace
}  // namespace quwei::win32test
