// Runs functions on the thread that made it, from any other: a message-only window, which that
// thread's message loop (the toolkit's) dispatches to like any window of its own. For the tests
// and the benchmark that drive quwei's windows from a second thread. Invisible to the quit rule:
// it is no top-level window of the program.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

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
  // Queues `fn` as a message posted now: the thread's loop runs it in its turn.
  void Post(std::function<void()> fn) const {
    PostMessageA(window_, kPost, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
  }

 private:
  static constexpr UINT kRun = WM_APP + 1;
  static constexpr UINT kPost = WM_APP + 2;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRun) {
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    }
    if (msg == kPost) {
      const std::unique_ptr<std::function<void()>> fn(
          reinterpret_cast<std::function<void()>*>(lParam));
      (*fn)();
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  HWND window_ = nullptr;
};

}  // namespace quwei::win32test
