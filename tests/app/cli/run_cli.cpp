/*
 * Gives the tests their file names and moves whole files to and from strings. The first call of
 * TempPath creates the folder, under a random name so that test programs running at once don't
 * share it.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/cli/run_cli.h"

namespace quwei::cli::test {
namespace {

// The folder lives as long as the test program and is removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    std::string name = "quwei-cli-test-";
    name += std::to_string(random());
    name += std::to_string(random());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The form with an error code does not throw, which would end the program from a destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string TempPath(const std::string& name) {
  static TempFolder folder;
  return (folder.path() / name).string();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Binary, or Windows would write each LF as CR LF.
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
