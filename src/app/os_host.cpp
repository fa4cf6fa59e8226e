/*
 * Forwards each call of the ui::Host interface to the matching os:: function, keeping no state of
 * its own.
 */
#include "app/os_host.h"

#include "os/file.h"
#include "os/process.h"

namespace quwei::app {
namespace {

class RealHost final : public ui::Host {
 public:
  void InitializeCom() override { os::InitializeCom(); }
  void UninitializeCom() override { os::UninitializeCom(); }
  lookup::Utf8Path ModuleFileName() override { return os::ModuleFileName(); }
  char PathSeparator() override { return os::PathSeparator(); }
  void ChangeDirectory(lookup::Utf8PathView directory) override { os::ChangeDirectory(directory); }
  void CloseOpenFiles() override { os::CloseAllOpenFiles(); }
  void ExitProcess(int exitCode) override { os::ExitProcessNow(exitCode); }
};

}  // namespace

ui::Host& OsHost() {
  // Built on the first call and shared by every caller; the reference stays valid until the
  // process's static objects are destroyed.
  static RealHost host;
  return host;
}

}  // namespace quwei::app
