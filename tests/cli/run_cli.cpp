/*
 * Gives each run of the program its own files in one scratch folder, and reads them back and
 * removes them once it has ended. NewRunFiles names them before the run; CollectRunFiles comes
 * after it, and leaves an output path chosen by the caller for the caller to read.
 */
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

// A file that cannot be opened reads as empty, just like an empty one.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

RunFiles NewRunFiles(const CliCall& call) {
  static int runs = 0;
  const std::string stem = TempPath("run" + std::to_string(++runs));
  return {stem + ".in", call.outputPath.empty() ? stem + ".out" : call.outputPath, stem + ".err"};
}

void CollectRunFiles(const CliCall& call, const RunFiles& files, CliRun& run) {
  if (call.outputPath.empty() && !call.closedOutput) run.out = ReadFileBytes(files.out);
  run.err = ReadFileBytes(files.err);
  // With an error code, remove does not throw.
  std::error_code ignored;
  std::filesystem::remove(files.in, ignored);
  std::filesystem::remove(files.err, ignored);
  if (call.outputPath.empty()) std::filesystem::remove(files.out, ignored);
}

}  // namespace quwei::cli::test
