// The process's own facts and ends: the executable's path, the current directory, COM for the
// thread, and ending the process at once.
#pragma once

#include <string_view>

#include "lookup/path.h"

namespace quwei::os {

// The executable's full path as the system reports it, in UTF-8 on both builds:
// GetModuleFileNameW on Windows (any length), the target of /proc/self/exe elsewhere. Empty on
// failure.
lookup::Utf8Path ModuleFileName();

// The separator of the paths that ModuleFileName gives: '\\' on Windows, '/' elsewhere.
char PathSeparator();

// SetCurrentDirectoryW on Windows. Failures are the caller's to ignore.
bool ChangeDirectory(lookup::Utf8PathView directory);

// OleInitialize / OleUninitialize for this thread; nothing where there is no COM.
void InitializeCom();
void UninitializeCom();

[[noreturn]] void ExitProcessNow(int exitCode);

}  // namespace quwei::os
