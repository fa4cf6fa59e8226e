// The launcher that the Linux build's shortcut button writes: a freedesktop.org Desktop Entry
// (version 1.5) of type Application. Lays out text only; writing the file is the caller's.
// Portable: the standard library and encoding/rules/utf8.h (itself the standard library only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quwei::shell {

// What a launcher carries besides Type=Application, Name=MorvaneVer1.0 and
// Terminal=false. All texts are UTF-8.
struct DesktopEntryContent {
  // Absolute path of the executable: the first word of Exec (the second, after "env", when it
  // holds a '%').
  std::string_view program = {};
  std::optional<std::string_view> icon = {};  // Icon: a theme name or an absolute path
};

// One argument of Exec, quoted: in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, then escaped once more as a string value ('\' doubled; tab, line
// feed and carriage return as \t, \n, \r), which is how a reader that unescapes the value, then
// unquotes the word, gets the argument back.
std::string QuoteExecArgument(std::string_view argument);

// The whole file, or nothing when it cannot be written faithfully: a text that is not valid
// UTF-8, or that holds a control character other than tab, line feed and carriage return.
std::optional<std::string> DesktopEntryText(const DesktopEntryContent& content);

}  // namespace quwei::shell
