// Writing whole files and making the folders they go in, on POSIX systems: the one write loop,
// the one atomic replace and the one folder maker that the Linux build's writers share. No
// operating-system header here; the file descriptors are POSIX ones.
#pragma once

#include <string>
#include <string_view>

#include "lookup/path.h"
#include "os/file.h"

namespace quwei::os {

// What a failure that left `error` in errno comes to.
FileError FromErrno(int error);

// Writes all of `bytes` to the open descriptor `fd`, going on after short writes and after
// writes interrupted by a signal (EINTR). False at the first other failure.
bool WriteAll(int fd, std::string_view bytes);

// Puts `bytes` at `path` so that readers find the old file or the whole new one, never a part:
// a new file in the same folder is written, synced and given `mode` (the umask does not apply),
// then renamed over `path`, and the folder is synced. On failure nothing is left behind and an
// old file at `path` is untouched.
bool ReplaceFile(Utf8PathView path, std::string_view bytes, unsigned mode);

// Makes `path` a folder, with every missing parent; the folders made get `mode` (less the umask).
// True when `path` is a folder afterwards, also when it was one already; `path` must be absolute.
bool MakeDirectories(Utf8PathView path, unsigned mode);

}  // namespace quwei::os
