// A program whose main window layout is unsound, so that its start-up ends through the
// fatal-error box: the test of that box starts it, reads the box and dismisses it.
#include "ui/win32/win32_toolkit.h"

#include "app/os_host.h"
#include "ui/application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  quwei::ui::win32::Win32Toolkit toolkit(instance);
  static constexpr quwei::ui::WindowLayout kNoControls{
      quwei::lookup::GbkView("MorvaneVer1.0"), {587, 441}, {}};
  quwei::ui::Application application(toolkit, quwei::app::OsHost(), {}, kNoControls);
  return application.Run();
}
