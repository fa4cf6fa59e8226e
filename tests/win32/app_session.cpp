/*
 * Runs the application on the calling thread while a driver thread finds the main window, plays
 * the scenario and closes what is left. The driver reads the application's objects through OnUi(),
 * so the calling thread must keep dispatching messages until the driver is done. Two flags tie the
 * ends together: ended_ tells the driver that the application has returned, driverDone lets the
 * caller join.
 */
#include "win32/app_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace quwei::win32test {
namespace {}  // namespace

void RecordingHost::ChangeDirectory(lookup::Utf8PathView directory) {
  currentDirectoryArgument = std::string(directory.view());
  app::OsHost().ChangeDirectory(directory);
}

void RecordingHost::ExitProcess(int exitCode) {
  // Buffered test output goes out first, or it could be lost with the process.
  std::fflush(stdout);
  std::fprintf(stderr, "the application ended the test process with code %d\n", exitCode);
  std::fflush(stderr);
  ::ExitProcess(100);
}

AppSession::AppSession() = default;
AppSession::~AppSession() = default;

void AppSession::OnUi(const std::function<void()>& fn) {
  ui_.Run(fn);
}

HWND AppSession::MainControl(std::string_view name) {
  HWND h = nullptr;
  // Capturing h by reference is sound because OnUi() waits for the lambda.
  OnUi([&] {
    if (const auto* w = app->MainWindow()) h = ui::win32::ToHwnd(w->ByName(name));
  });
  return h;
}

HWND AppSession::About() {
  HWND h = nullptr;
  OnUi([&] {
    if (const auto* w = app->AboutWindow()) h = ui::win32::ToHwnd(w->window);
  });
  // A handle left from a destroyed window counts as none, which CloseAll() relies on.
  return h && IsWindow(h) ? h : nullptr;
}

HWND AppSession::AboutControl(std::string_view name) {
  HWND h = nullptr;
  OnUi([&] {
    if (const auto* w = app->AboutWindow()) h = ui::win32::ToHwnd(w->ByName(name));
  });
  return h;
}

HWND AppSession::Hidden() {
  HWND h = nullptr;
  OnUi([&] { h = ui::win32::ToHwnd(app->HiddenWindow()); });
  return h;
}

void AppSession::CloseAll() {
  // The About window first: the main window's destruction would not end its modal loop.
  if (HWND about = About()) PostMessageA(about, WM_CLOSE, 0, 0);
  WaitFor([&] { return About() == nullptr; }, 5000ms);
  if (main_ && IsWindow(main_)) PostMessageA(main_, WM_CLOSE, 0, 0);
}

int AppSession::Run(const std::function<void(AppSession&)>& scenario) {
  ui::Application application(toolkit, host, actions);
  // Set before the driver starts, since the accessors dereference it unchecked.
  app = &application;
  const DWORD pid = GetCurrentProcessId();
  ended_ = false;
  std::atomic<bool> driverDone{false};
  std::thread driver([&] {
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag = true; }
    } done{driverDone};
    if (WaitFor([&] {
          main_ = FindTopLevel(pid, ui::win32::kTopLevelClass, kMainCaption);
          return main_ != nullptr;
        })) {
      scenario(*this);
    } else {
      ADD_FAILURE() << "the main window did not appear";
    }
    CloseAll();
    // Without an end, Run() would never reach join(), so the whole process exits.
    if (!WaitFor([&] { return Ended(); }, 15000ms)) {
      std::fprintf(stderr, "the application did not end after the scenario\n");
      std::fflush(stderr);
      ::ExitProcess(101);
    }
  });
  const int code = application.Run();
  // Let the driver see the end; messages sent to the helper are still served meanwhile.
  ended_ = true;
  while (!driverDone) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Setting driverDone posts no message, so the 10 ms limit gets it noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  driver.join();
  app = nullptr;
  return code;
}

}  // namespace quwei::win32test
