// Shortcut creation: writes a Windows shortcut file (.lnk) that points at the program's own
// executable. On Windows through the shell-link service (COM), elsewhere through our own writer of
// the shell-link file format (lnk_writer.h). Depends on lookup/text.h and the standard library.
#pragma once

#include <optional>
#include <string_view>

#include "lookup/text.h"

namespace quwei {

// The name the shortcut button writes, relative to the current directory.
inline constexpr std::string_view kShortcutFileName = "MorvaneVer1.0.lnk";

// Writes a shortcut to `target` under `fileName`, replacing a file of that name. A name without
// any dot gets ".lnk" appended. Description, arguments and working directory are stored only when
// given. Returns true when the file was saved; every failure is silent.
//
// Texts: file names, the target and the working directory are UTF-8, like every path of both
// builds; description and arguments are GBK.
bool WriteShortcutFile(std::string_view fileName, std::string_view target,
                       std::optional<std::string_view> description = {},
                       std::optional<std::string_view> arguments = {},
                       std::optional<std::string_view> workingDirectory = {});

// The click handler of the shortcut button: writes kShortcutFileName, pointing at the program
// directory, one separator ('\' on Windows, '/' elsewhere) and the executable file name. The file
// lands in the current directory, which start-up set to the program directory. Reports nothing.
void CreateShortcut(std::string_view programDirectory, std::string_view executableFileName);

// The pieces both builds share, exposed for the tests.

// `programDirectory`, `separator`, `executableFileName`, byte for byte (an empty part adds
// nothing; the separator is always there).
GbkText ShortcutTarget(std::string_view programDirectory, char separator,
                       std::string_view executableFileName);

// `fileName` unchanged when it holds a dot anywhere, else `fileName` + ".lnk".
GbkText ShortcutFileName(std::string_view fileName);

}  // namespace quwei
