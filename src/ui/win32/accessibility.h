// What screen readers read of our windows through MSAA, where the system's own objects read
// them wrong: the answer to WM_GETOBJECT is the system's standard object for the window with a
// few of its properties given here instead. Win32 and oleacc only; nothing of the toolkit.
#pragma once

#include <windows.h>

#include <string>

namespace quwei::ui::win32 {

struct AccessibleOverrides {
  // The name; without one, the window's own text when `nameIsText`, else the standard name.
  std::u16string name{};
  bool nameIsText = false;
  long role = 0;  // a ROLE_SYSTEM_ value; 0: the standard role
  long statesAdded = 0, statesRemoved = 0;
};

// The answer to WM_GETOBJECT for `hwnd`: its client object with `overrides`, or 0 (for any other
// object, or when it cannot be made), on which the caller hands the message on as usual.
LRESULT AnswerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam,
                        const AccessibleOverrides& overrides);

}  // namespace quwei::ui::win32
