// A folder of its own for one test or benchmark: made under the system's temporary folder with a
// name that no other run picks, and removed with everything in it when it goes.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace quwei::testing {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "quwei")
      : ScratchFolder(TemporaryFolder(), prefix) {}
  // In `parent` instead (a file system of the caller's choice).
  ScratchFolder(const std::filesystem::path& parent, std::string_view prefix) {
    std::random_device seed;
    std::error_code ignored;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ =
          parent / (std::string(prefix) + "-" + std::to_string(seed()) + std::to_string(seed()));
      if (std::filesystem::create_directory(path_, ignored)) break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  static std::filesystem::path TemporaryFolder() {
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored);
  }
  std::filesystem::path path_;
};

}  // namespace quwei::testing
