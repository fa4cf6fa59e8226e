#include "ui/module_path.h"

namespace quwei::ui {

ModulePath SplitModulePath(lookup::Utf8PathView path, char separator) {
  const std::string_view bytes = path.view();
  const std::size_t last = bytes.rfind(separator);
  if (last == std::string_view::npos) return {lookup::Utf8Path(), lookup::Utf8Path(path)};
  return {lookup::Utf8Path(lookup::Utf8PathView(bytes.substr(0, last))),
          lookup::Utf8Path(lookup::Utf8PathView(bytes.substr(last + 1)))};
}

lookup::Utf8Path CurrentDirectoryFor(lookup::Utf8PathView path, char separator) {
  const std::string_view programDirectory = path.view();
  const bool driveRoot = separator == '\\' && programDirectory.size() == 2 &&
                         programDirectory[1] == ':' &&
                         ((programDirectory[0] >= 'A' && programDirectory[0] <= 'Z') ||
                          (programDirectory[0] >= 'a' && programDirectory[0] <= 'z'));
  if (driveRoot) return lookup::Utf8Path(lookup::JoinText({programDirectory, "\\"}));
  if (separator == '/' && programDirectory.empty()) return lookup::Utf8Path("/");
  return lookup::Utf8Path(path);
}

}  // namespace quwei::ui
