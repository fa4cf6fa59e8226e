// Runs the real Application over the Win32 toolkit inside the test process: Run() on the test's
// main thread, which becomes the UI thread, and the scenario on a second thread that acts as the
// user (SendInput) and reads the windows back. At the end of the scenario the session closes
// whatever windows are left, so Run() returns and the next test starts clean.
#pragma once

#include "win32/gui_driver.h"
#include "win32/ui_thread.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "app/os_host.h"
#include "ui/application.h"

namespace quwei::win32test {

// The process's host, except that it records the directory start-up makes current and that
// ending the process from a test is a failure (a test never presses 退出 in-process).
class RecordingHost final : public ui::Host {
 public:
  void InitializeCom() override { app::OsHost().InitializeCom(); }
  void UninitializeCom() override { app::OsHost().UninitializeCom(); }
  lookup::Utf8Path ModuleFileName() override { return app::OsHost().ModuleFileName(); }
  char PathSeparator() override { return app::OsHost().PathSeparator(); }
  void ChangeDirectory(lookup::Utf8PathView directory) override;
  void CloseOpenFiles() override {}
  [[noreturn]] void ExitProcess(int exitCode) override;

  std::string currentDirectoryArgument;
};

class AppSession {
 public:
  AppSession();
  ~AppSession();

  // Runs the application here and `scenario` on a driver thread; gives Run()'s exit code, or
  // -1000 when the application did not come to an end after the scenario.
  int Run(const std::function<void(AppSession&)>& scenario);

  // From the driver thread: runs `fn` on the UI thread and waits for it.
  void OnUi(const std::function<void()>& fn);

  // From the driver thread, once the main window is up.
  HWND Main() const { return main_; }
  HWND MainControl(std::string_view name);
  HWND About();  // the About window, or null
  HWND AboutControl(std::string_view name);
  HWND Hidden();
  // Whether Run() has returned.
  bool Ended() const { return ended_; }

  ui::win32::Win32Toolkit toolkit;
  RecordingHost host;
  ui::Actions actions;
  ui::Application* app = nullptr;

 private:
  void CloseAll();
  UiThread ui_;
  HWND main_ = nullptr;
  std::atomic<bool> ended_{false};
};

// The GBK bytes of the main window's caption.
inline constexpr std::string_view kMainCaption = "MorvaneVer1.0";

}  // namespace quwei::win32test
