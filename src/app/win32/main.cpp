// quwei.exe: the Win32 desktop program. Builds the application over the Win32 toolkit and the
// process's own host, hands it the history and shortcut actions, and returns Run()'s code.

#include "app/actions.h"
#include "app/os_host.h"
#include "ui/application.h"
#include "ui/win32/win32_toolkit.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The command line and the show command are not looked at. Not --help either, unlike the Linux
  // program: a GUI-subsystem program has no console to print to, and cmd.exe does not wait for it.
  quwei::ui::win32::Win32Toolkit toolkit(instance);
  quwei::ui::Application application(toolkit, quwei::app::OsHost(), quwei::app::ProgramActions());
  return application.Run();
}
