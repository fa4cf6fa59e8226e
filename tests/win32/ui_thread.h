// Runs functions on the thread that made it, from any other: a message-only window, which that
// thread's message loop (the toolkit's) dispatches to like any window of its own. For the tests
// and the benchmark that drive quwei's windows from a second thread. Invisible to the quit rule:
// it is no top-level window of the program.
#pragma once

#include <windows.h>

#include <functional>

namespace quwei::win32test {

class UiThread {
 public:
  UiThread() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuweiUiThread";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  }
  ~UiThread() { DestroyWindow(window_); }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs `fn` on the thread and returns once it has run.
  void Run(const std::function<void()>& fn) const {
    SendMessageA(window_, kRun, 0, reinterpret_cast<LPARAM>(&fn));
  }

 private:
  static constexpr UINT kRun = WM_APP + 1;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kRun) return DefWindowProcA(hwnd, msg, wParam, lParam);
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  HWND window_ = nullptr;
};

}  // namespace quwei::win32test
