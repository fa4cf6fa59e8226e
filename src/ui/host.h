// What the application's life needs of the process besides the window toolkit: COM, the
// executable's path, the current directory, closing files left open and ending the process.
// The real one is over os/, in app/; the tests use a recording fake.
#pragma once

#include "lookup/path.h"

namespace quwei::ui {

class Host {
 public:
  virtual ~Host() = default;
  virtual void InitializeCom() = 0;
  virtual void UninitializeCom() = 0;
  virtual lookup::Utf8Path ModuleFileName() = 0;
  virtual char PathSeparator() = 0;
  virtual void ChangeDirectory(lookup::Utf8PathView directory) = 0;
  virtual void CloseOpenFiles() = 0;
  [[noreturn]] virtual void ExitProcess(int exitCode) = 0;
};

}  // namespace quwei::ui
