// Where the desktop program keeps the files its buttons write: beside the executable when it runs
// from a folder of its own (portable, as on Windows), in the user's XDG folders when it is
// installed (the executable in a `bin` folder with `../share/quwei/` beside it, at any prefix).
// The decision is made here once; history/ and shell/ are handed the folders.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/path.h"
#include "os/file.h"

namespace quwei::app {

// The folders of one layout. A folder left empty (nothing) is one the program cannot know (no
// HOME): then nothing is written there, silently.
struct ProgramFiles {
  bool installed = false;  // the installed layout, whose history folder 保存 may make (SaveInto)
  std::optional<Utf8Path> historyFolder;   // of allbak.txt
  std::optional<Utf8Path> shortcutFolder;  // of the launcher; "" is the current directory
  std::optional<Utf8Path> icon;            // the launcher's icon (or its name in the theme)
};

// What the decision asks of the system, so that tests can give any environment and tree.
struct SystemFacts {
  std::function<std::optional<std::string>(const char* name)> environment;
  std::function<bool(const std::string& path)> isDirectory;
  std::function<bool(const std::string& path)> isFile;
  std::function<std::optional<std::string>(const std::string& path)> readFile;
};

// The name of the launcher's icon in the icon theme, and of the icon file beside a portable
// program.
inline constexpr std::string_view kIconName = "quwei";
inline constexpr std::string_view kPortableIconFile = "quwei.png";

// Whether the program directory (absolute, no trailing '/') is the `bin` folder of an
// installation: its last part is "bin" and `../share/quwei` beside it is a folder.
bool IsInstalledLayout(Utf8PathView programDirectory, const SystemFacts& facts);

// The folders for a program in `programDirectory`:
// - portable: the history and the launcher beside the executable (in the program directory as
//   start-up found it), the icon file beside it if there is one;
// - installed: the history in $XDG_DATA_HOME/quwei (default ~/.local/share/quwei), the launcher
//   in the desktop folder (DesktopFolder), the icon from the theme. A relative or empty
//   XDG_DATA_HOME or XDG_CONFIG_HOME is ignored, as the XDG rules say.
ProgramFiles DecideProgramFiles(Utf8PathView programDirectory, const SystemFacts& facts);

// XDG_DESKTOP_DIR from the text of a user-dirs.dirs file: "$HOME/..." or an absolute path in
// double quotes, shell escapes undone, trailing '/' dropped. Nothing when the line is missing or
// not of that form.
std::optional<std::string> DesktopDirFromUserDirs(std::string_view userDirs, std::string_view home);

// The user's desktop folder: XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs), otherwise ~/Desktop. Nothing without HOME.
std::optional<Utf8Path> DesktopFolder(const SystemFacts& facts);

// The running program's files (always the portable layout on Windows).
ProgramFiles ProgramFilesFor(Utf8PathView programDirectory);

// Makes `folder` and its missing parents, as the XDG rules want new folders of the user's data:
// mode 0700. kNone when it is a folder then (also when it was one before; always for ""), else
// why not.
os::FileError MakeFolder(Utf8PathView folder);

}  // namespace quwei::app
