#include "app/os_host.h"

#include "os/file.h"
#include "os/process.h"

namespace quwei::app {
namespace {

class RealHost final : public ui::Host {
 public:
  void InitializeCom() override { os::InitializeCom(); }
  void UninitializeCom() override { os::UninitializeCom(); }
  GbkText ModuleFileName() override { return os::ModuleFileName(); }
  char PathSeparator() override { return os::PathSeparator(); }
  bool IsLeadByte(unsigned char byte) override { return os::IsLeadByte(byte); }
  void ChangeDirectory(std::string_view directory) override { os::ChangeDirectory(directory); }
  void CloseOpenFiles() override { os::CloseAllOpenFiles(); }
  void ExitProcess(int exitCode) override { os::ExitProcessNow(exitCode); }
};

}  // namespace

ui::Host& OsHost() {
  static RealHost host;
  return host;
}

}  // namespace quwei::app
