#include "app/locations.h"

#include <cstddef>

namespace quwei::app {
namespace {

std::optional<std::string> AbsoluteVariable(const SystemFacts& facts, const char* name) {
  std::optional<std::string> value = facts.environment(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return value;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool IsInstalledLayout(std::string_view programDirectory, const SystemFacts& facts) {
  const std::size_t slash = programDirectory.rfind('/');
  if (slash == std::string_view::npos || programDirectory.substr(slash + 1) != "bin") return false;
  const std::string prefix(programDirectory.substr(0, slash));
  return facts.isDirectory(prefix + "/share/quwei");
}

std::optional<std::string> DesktopDirFromUserDirs(std::string_view userDirs,
                                                  std::string_view home) {
  std::optional<std::string> found;
  std::size_t from = 0;
  while (from < userDirs.size()) {
    std::size_t to = userDirs.find('\n', from);
    if (to == std::string_view::npos) to = userDirs.size();
    std::string_view line = userDirs.substr(from, to - from);
    from = to + 1;

    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with('=')) continue;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);

    // Up to the closing quote, undoing the backslash escapes of a double-quoted shell word.
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\' && i + 1 < line.size()) {
        const char next = line[i + 1];
        if (next == '"' || next == '\\' || next == '$' || next == '`') {
          value += next;
          ++i;
          continue;
        }
      }
      value += c;
    }
    if (!closed) continue;

    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      if (home.empty()) continue;
      value = std::string(home) + value.substr(kHome.size());
    } else if (value.empty() || value[0] != '/') {
      continue;  // neither under $HOME nor absolute: not a folder the file may name
    }
    found = WithoutTrailingSlashes(value);  // the last valid line counts, as when it is sourced
  }
  return found;
}

std::optional<std::string> DesktopFolder(const SystemFacts& facts) {
  const std::optional<std::string> home = AbsoluteVariable(facts, "HOME");
  if (!home) return std::nullopt;
  const std::string homeDir = WithoutTrailingSlashes(*home);
  std::string configHome = homeDir + "/.config";
  if (const auto config = AbsoluteVariable(facts, "XDG_CONFIG_HOME")) {
    configHome = WithoutTrailingSlashes(*config);
  }
  if (const auto userDirs = facts.readFile(configHome + "/user-dirs.dirs")) {
    if (auto desktop = DesktopDirFromUserDirs(*userDirs, homeDir)) return desktop;
  }
  return (homeDir == "/" ? std::string() : homeDir) + "/Desktop";
}

ProgramFiles DecideProgramFiles(std::string_view programDirectory, const SystemFacts& facts) {
  ProgramFiles files;
  if (!IsInstalledLayout(programDirectory, facts)) {
    files.historyFolder = std::string(programDirectory);
    files.shortcutFolder = std::string();
    const std::string icon = std::string(programDirectory) + "/" + std::string(kPortableIconFile);
    if (facts.isFile(icon)) files.icon = icon;
    return files;
  }

  files.installed = true;
  std::optional<std::string> dataHome = AbsoluteVariable(facts, "XDG_DATA_HOME");
  if (dataHome) {
    dataHome = WithoutTrailingSlashes(*dataHome);
  } else if (const auto home = AbsoluteVariable(facts, "HOME")) {
    const std::string homeDir = WithoutTrailingSlashes(*home);
    dataHome = (homeDir == "/" ? std::string() : homeDir) + "/.local/share";
  }
  if (dataHome) files.historyFolder = (*dataHome == "/" ? std::string() : *dataHome) + "/quwei";
  files.shortcutFolder = DesktopFolder(facts);
  files.icon = std::string(kIconName);
  return files;
}

}  // namespace quwei::app
