// The fatal-error box of the Win32 toolkit, as a user meets it: a program that cannot load its
// window layouts shows a message box with no owner, the caption 错误, the error icon, the text of
// the failure and one button; dismissing it ends the process with exit code -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/fatal_error.h"
#include "ui/texts.h"
#include "win32/gui_driver.h"

namespace quwei::win32test {
namespace {

TEST(FatalErrorBox, ShowsTheFailureAndEndsWithCodeMinusOne) {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the box needs an X server";
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string child(exe);
  child = child.substr(0, child.rfind('\\') + 1) + "win32_fatal_child.exe";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string commandLine = "\"" + child + "\"";
  ASSERT_TRUE(CreateProcessA(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi))
      << child;

  HWND box = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        box = FindTopLevel(pi.dwProcessId, "#32770", ui::text::kErrorCaption);
        return box != nullptr;
      },
      20000ms))
      << "no fatal-error box";
  // The box is the only window shown: the main window was never made.
  EXPECT_EQ(VisibleWindowsOf(pi.dwProcessId), std::vector<HWND>{box});
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);

  std::string text;
  int buttons = 0;
  bool icon = false;
  for (HWND c : ChildrenTopToBottom(box)) {
    const std::string cls = ClassOf(c);
    if (_stricmp(cls.c_str(), "Button") == 0) ++buttons;
    if (_stricmp(cls.c_str(), "Static") == 0) {
      if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        // The error icon is a red disc; without it the place stays blank.
        icon = WaitFor(
            [&] {
              const Pixels p = CaptureClient(c);
              int red = 0;
              for (COLORREF px : p.rgb)
                red += GetRValue(px) > 160 && GetGValue(px) < 90 && GetBValue(px) < 90;
              return red > 20;
            },
            3000ms);
      } else if (!TextOf(c).empty()) {
        text = TextOf(c);
      }
    }
  }
  EXPECT_EQ(buttons, 1);
  EXPECT_TRUE(icon) << "no icon in the box";
  EXPECT_EQ(text, ui::FatalErrorText(ui::text::kLayoutLoadFailed, 0));

  // Dismissed with Enter, as its one button has the focus.
  SetForegroundWindow(box);
  PressKey(VK_RETURN);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0) << "the program did not end";
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
}  // namespace quwei::win32test
