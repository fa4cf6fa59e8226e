/*
 * Cuts a path at its last separator, which neither half keeps, and puts a separator back where the
 * bare directory would not name a root.
 */
#include "ui/module_path.h"

namespace quwei::ui {

ModulePath SplitModulePath(Utf8PathView path, char separator) {
  const std::string_view bytes = path.view();
  const std::size_t last = bytes.rfind(separator);
  if (last == std::string_view::npos) return {Utf8Path(), Utf8Path(path)};
  return {Utf8Path(Utf8PathView(bytes.substr(0, last))),
          Utf8Path(Utf8PathView(bytes.substr(last + 1)))};
}

Utf8Path CurrentDirectoryFor(Utf8PathView path, char separator) {
  const std::string_view programDirectory = path.view();
  // "C:\app.exe" splits to "C:", which passes each test here and comes back as "C:\"; "C:\bin" is
  // longer than two bytes and stays as it is.
  const bool driveRoot = separator == '\\' && programDirectory.size() == 2 &&
                         programDirectory[1] == ':' &&
                         ((programDirectory[0] >= 'A' && programDirectory[0] <= 'Z') ||
                          (programDirectory[0] >= 'a' && programDirectory[0] <= 'z'));
  if (driveRoot) return Utf8Path(JoinText({programDirectory, "\\"}));
  if (separator == '/' && programDirectory.empty()) return Utf8Path("/");
  return Utf8Path(path);
}

}  // namespace quwei::ui
