/*
 * Answers the questions DecideProgramFiles asks with getenv, stat and a file stream, and makes the
 * folders files are later written to.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/locations.h"
#include "os/write.h"

namespace quwei::app {
namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined is neither type.
bool IsOfType(const std::string& path, mode_t type) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

ProgramFiles ProgramFilesFor(Utf8PathView programDirectory) {
  SystemFacts facts;
  facts.environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // An unset variable must return here: a std::string cannot be built from null.
    if (!value) return std::nullopt;
    return std::string(value);
  };
  facts.isDirectory = [](const std::string& path) { return IsOfType(path, S_IFDIR); };
  facts.isFile = [](const std::string& path) { return IsOfType(path, S_IFREG); };
  facts.readFile = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return DecideProgramFiles(programDirectory, facts);
}

os::FileError MakeFolder(Utf8PathView folder) {
  if (folder.empty() || os::MakeDirectories(folder, 0700)) return os::FileError::kNone;
  // What the failing call left in errno: MakeDirectories makes no other call after it.
  const os::FileError why = os::FromErrno(errno);
  // A failure whose errno maps to kNone would read as success, so it becomes kOther.
  return why == os::FileError::kNone ? os::FileError::kOther : why;
}

}  // namespace quwei::app
