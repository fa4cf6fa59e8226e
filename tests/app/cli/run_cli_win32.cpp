/*
 * Runs the program under test as a child process on Windows and collects its status, output, error
 * text and peak memory. Output and error text go to files, not pipes, so the child can't block on
 * them while RunCli is still writing its input. The order in RunCli matters: start the child,
 * close the handles passed to it, feed the pipe, close it, wait, and only then read the files.
 */
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <algorithm>
#include <filesystem>

#include "app/cli/run_cli.h"

namespace quwei::cli::test {
namespace {

// CMake gives paths as the build host sees them; under Wine a host path is on Z:.
std::string HostPath(std::string path) {
  // /build/quwei-cli.exe becomes Z:\build\quwei-cli.exe; other paths only have their slashes
  // turned.
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string ProgramPath() {
  return HostPath(QUWEI_CLI_PATH);
}

// One argument, quoted as the C runtime reads it back: backslashes count only before a quote.
std::string Quoted(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // The backslashes held back are doubled before a quote, plus one for the quote itself: one
    // backslash and a quote become three backslashes and a quote. Before any other character they
    // stay as they are.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Doubled as well, or a last backslash would escape the closing quote.
  quoted.append(2 * backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = Quoted(program);
  for (const std::string& arg : args) {
    line.push_back(' ');
    line += Quoted(arg);
  }
  return line;
}

HANDLE OpenInheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CliRun RunCli(const CliCall& call) {
  static int runs = 0;
  const std::string stem = TempPath("run" + std::to_string(++runs));
  const std::string inPath = stem + ".in", errPath = stem + ".err";
  const std::string outPath = call.outputPath.empty() ? stem + ".out" : call.outputPath;

  CliRun run;
  HANDLE input = INVALID_HANDLE_VALUE, pipeWrite = INVALID_HANDLE_VALUE;
  if (call.inputFromFile) {
    WriteFileBytes(inPath, call.input);
    input = OpenInheritable(inPath, false);
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&input, &pipeWrite, &inherit, 1 << 16)) return run;
    // If the child inherited the write end, its own copy would keep the pipe open and it would
    // never see the end of its input.
    SetHandleInformation(pipeWrite, HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE output = OpenInheritable(outPath, true);
  HANDLE errors = OpenInheritable(errPath, true);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const std::string program = ProgramPath();
  std::string commandLine = CommandLine(program, call.args);
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  // With the read end closed here, only the child still holds it, so a write fails once the child
  // is gone instead of waiting forever.
  CloseHandle(input);
  CloseHandle(output);
  CloseHandle(errors);
  if (pipeWrite != INVALID_HANDLE_VALUE) {
    const auto feed = [&](const std::string& bytes) {
      std::size_t at = 0;
      const std::size_t piece = call.writePiece == 0 ? bytes.size() : call.writePiece;
      while (at < bytes.size()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min(piece, bytes.size() - at));
        if (!WriteFile(pipeWrite, bytes.data() + at, n, &written, nullptr) || written == 0) {
          return false;  // the program has stopped reading
        }
        at += written;
      }
      return true;
    };
    // An empty input counts as fed, so a call may give its bytes through morePieces alone.
    if (started && feed(call.input) && call.morePieces) {
      std::string more;
      while (call.morePieces(more) && feed(more)) {
      }
    }
    // This is the end of the input for the child; waiting for its exit before this could hang.
    CloseHandle(pipeWrite);
  }
  if (!started) return run;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  PROCESS_MEMORY_COUNTERS memory{};
  // The process handle, still open, keeps the counters readable after the exit.
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    run.peakKib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(status);
  // An output path from the caller may be a device, so it is neither read nor removed.
  if (call.outputPath.empty()) run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  std::error_code ignored;
  std::filesystem::remove(inPath, ignored);
  std::filesystem::remove(errPath, ignored);
  if (call.outputPath.empty()) std::filesystem::remove(outPath, ignored);
  return run;
}

std::string FixturePath(const std::string& name) {
  return HostPath(std::string(QUWEI_CLI_FIXTURES) + "/" + name);
}

std::optional<std::string> FullDevice() {
  return std::nullopt;
}

std::string NullDevice() {
  return "NUL";
}

}  // namespace quwei::cli::test
