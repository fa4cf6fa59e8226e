#include "app/locations.h"

#include <cstddef>
#include <utility>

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

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// For a line `XDG_DESKTOP_DIR="...` of user-dirs.dirs (blanks allowed before the key and around
// '='), what follows the opening quote; nothing for any other line.
std::optional<std::string_view> DesktopDirQuotedValue(std::string_view line) {
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
  line = WithoutLeadingBlanks(line);
  if (!line.starts_with(kKey)) return std::nullopt;
  line = WithoutLeadingBlanks(line.substr(kKey.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = WithoutLeadingBlanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  return line.substr(1);
}

// A double-quoted shell word from after its opening quote up to its closing one, the backslash
// escapes undone; nothing when the quote is never closed.
std::optional<std::string> Unquoted(std::string_view quoted) {
  std::string value;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return value;
    const char next = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
    if (c == '\\' && (next == '"' || next == '\\' || next == '$' || next == '`')) {
      value += next;
      ++i;
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

}  // namespace

bool IsInstalledLayout(Utf8PathView program, const SystemFacts& facts) {
  const std::string_view programDirectory = program.view();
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
    const std::string_view line = userDirs.substr(from, to - from);
    from = to + 1;

    const std::optional<std::string_view> quoted = DesktopDirQuotedValue(line);
    if (!quoted) continue;
    std::optional<std::string> unquoted = Unquoted(*quoted);
    if (!unquoted) continue;
    std::string& value = *unquoted;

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

std::optional<Utf8Path> DesktopFolder(const SystemFacts& facts) {
  const std::optional<std::string> home = AbsoluteVariable(facts, "HOME");
  if (!home) return std::nullopt;
  const std::string homeDir = WithoutTrailingSlashes(*home);
  std::string configHome = homeDir + "/.config";
  if (const auto config = AbsoluteVariable(facts, "XDG_CONFIG_HOME")) {
    configHome = WithoutTrailingSlashes(*config);
  }
  if (const auto userDirs = facts.readFile(configHome + "/user-dirs.dirs")) {
    if (auto desktop = DesktopDirFromUserDirs(*userDirs, homeDir)) {
      return Utf8Path(std::move(*desktop));
    }
  }
  return Utf8Path((homeDir == "/" ? std::string() : homeDir) + "/Desktop");
}

ProgramFiles DecideProgramFiles(Utf8PathView programDirectory, const SystemFacts& facts) {
  ProgramFiles files;
  if (!IsInstalledLayout(programDirectory, facts)) {
    // The launcher beside the history, in the folder that start-up found the program in, as
    // its command names it: a folder moved away since makes it fail, as 保存 does, rather than
    // land in the moved folder (the current directory) naming a program that is not there.
    files.historyFolder = Utf8Path(programDirectory);
    files.shortcutFolder = files.historyFolder;
    Utf8Path icon = JoinPath(programDirectory, '/', Utf8PathView(kPortableIconFile));
    if (facts.isFile(icon.str())) files.icon = std::move(icon);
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
  if (dataHome) {
    files.historyFolder = Utf8Path((*dataHome == "/" ? std::string() : *dataHome) + "/quwei");
  }
  files.shortcutFolder = DesktopFolder(facts);
  files.icon = Utf8Path(Utf8PathView(kIconName));
  return files;
}

}  // namespace quwei::app
