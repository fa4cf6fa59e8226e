// Our own writer of the shell-link file format (MS-SHLLINK), for systems without the Windows
// shell-link service. It lays out bytes only; converting texts and writing the file are the
// caller's. Portable: the standard library only, built on every target so that the Windows tests
// can load its output through the real IShellLinkA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quwei {

// What a written link carries. The file holds a header (the shell link CLSID, show command,
// everything else zero), a LinkInfo with the target as its local base path, the strings that are
// given, and the terminal block: no item ID list, no times, sizes, attributes, icon, hot key or
// relative path.
struct ShellLinkContent {
  // The target path in the reader's ANSI code page. Windows and Wine read the path from here.
  std::string targetAnsi;
  // The same path in UTF-16. Stored as LocalBasePathUnicode only when either form is not plain
  // ASCII, since then the ANSI bytes mean the right path only to a reader with the same code page.
  std::u16string targetUnicode;
  std::uint32_t showCommand = 5;  // SW_SHOW
  // Stored as UTF-16 StringData (IsUnicode) when given.
  std::optional<std::u16string> description;
  std::optional<std::u16string> arguments;
  std::optional<std::u16string> workingDirectory;
};

// The file's bytes, or nothing when the content cannot be stored: a zero character in a text
// (the format's strings end at the first zero) or a string of more than 65535 UTF-16 units.
std::optional<std::string> SerializeShellLink(const ShellLinkContent& link);

}  // namespace quwei
