// Runs the built quwei-cli as a separate process, with its standard input fed through a pipe or
// from a file and its output and errors caught in files. One file per platform.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quwei::cli::test {

struct CliCall {
  std::vector<std::string> args;
  std::string input;
  bool inputFromFile = false;   // else through a pipe
  std::size_t writePiece = 0;   // pipe writes of this many bytes (0: all at once)
  std::string outputPath = {};  // empty: a file of its own, read back into `out`
  bool closedOutput = false;    // no standard output at all (a closed descriptor, no handle)
  // If set, the pipe is fed from it after `input`: it fills the next piece and returns true,
  // until it returns false. For inputs too large to hold.
  std::function<bool(std::string& piece)> morePieces = {};
};

struct CliRun {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
  // The program's largest resident size, where known: on POSIX when fed through a pipe, as it
  // stood before the last pipe-full.
  std::optional<long> peakKib;
};

CliRun RunCli(const CliCall& call);

// A folder of this test program's own, made on first use; the names in it are the caller's.
std::string TempPath(const std::string& name);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// The files of one run, new names in TempPath: its standard input, its output (call.outputPath
// when given) and its errors. For the platform files, which collect them once the run has ended:
// the output and errors read back into `run`, and the files of the run's own removed.
struct RunFiles {
  std::string in, out, err;
};
RunFiles NewRunFiles(const CliCall& call);
void CollectRunFiles(const CliCall& call, const RunFiles& files, CliRun& run);

// A file made at build time for these tests (see make_fixtures.py), by its name.
std::string FixturePath(const std::string& name);

// A file whose every write fails, if the system has one; one that takes every write and keeps
// nothing.
std::optional<std::string> FullDevice();
std::string NullDevice();

}  // namespace quwei::cli::test
