#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/run_cli.h"
#include "common/scratch_folder.h"

namespace quwei::cli::test {

std::string TempPath(const std::string& name) {
  // The folder lives as long as the test program and is removed with everything in it.
  static const quwei::testing::ScratchFolder folder("quwei-cli-test");
  return (folder.path() / name).string();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace quwei::cli::test
