/*
 * Runs the built program on Windows in two ways. RunCli gives it files for output and errors and a
 * file or pipe for input, feeds the pipe, waits, and reads exit code and peak memory from the
 * process handle. RunCliInConsole instead queues key presses in a console, lets the program run to
 * its end, and reads the text back from the screen buffer. Both start it through StartCli, which
 * quotes the arguments into one command line and passes on standard handles that must already be
 * inheritable.
 */
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <algorithm>

#include "cli/run_cli_win32.h"
#include "encoding/codepage.h"

namespace quwei::cli::test {
namespace {

// CMake gives paths as the build host sees them; under Wine a host path is on Z:.
std::string HostPath(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  // So /home/a/cli becomes Z:\home\a\cli, while C:/a/cli only has its slashes turned.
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
    // A quote after one backslash gets 2 * 1 + 1 = 3 backslashes before it: two read back as one,
    // and the third escapes the quote. Before other characters the count stays as it was.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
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

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = encoding::Utf16FromUtf8(utf8);
  // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  return std::wstring(wide.begin(), wide.end());
}

// Starts the program on these standard handles, which it inherits. The command line goes in
// UTF-16, so that arguments of any characters arrive whole.
bool StartCli(const std::vector<std::string>& args, HANDLE input, HANDLE output, HANDLE errors,
              PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  const std::wstring program = Wide(ProgramPath());
  // CreateProcessW may write into the command line, so it needs a buffer that is not const.
  std::wstring commandLine = Wide(CommandLine(ProgramPath(), args));
  return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process);
}

}  // namespace

CliRun RunCli(const CliCall& call) {
  const RunFiles files = NewRunFiles(call);

  CliRun run;
  HANDLE input = INVALID_HANDLE_VALUE, pipeWrite = INVALID_HANDLE_VALUE;
  if (call.inputFromFile) {
    WriteFileBytes(files.in, call.input);
    input = OpenInheritable(files.in, false);
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&input, &pipeWrite, &inherit, 1 << 16)) return run;
    // CreatePipe made both ends inheritable. If the program inherited the write end, it would hold
    // its own input open and never see its end.
    SetHandleInformation(pipeWrite, HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE output = call.closedOutput ? nullptr : OpenInheritable(files.out, true);
  HANDLE errors = OpenInheritable(files.err, true);

  PROCESS_INFORMATION process{};
  // Wine now and then fails to start a process on a loaded machine; that is no behaviour of the
  // program's, so the start is tried again, and a start that never succeeds says why.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = StartCli(call.args, input, output, errors, process);
    // The error is taken at once, before Sleep or another call can replace it.
    if (!started) startError = GetLastError();
  }
  // Closed only after the last attempt, as each attempt uses the same handles. The read end must
  // be gone here before feeding, so that a write fails once the program has ended instead of
  // blocking on a full pipe.
  CloseHandle(input);
  if (output) CloseHandle(output);
  CloseHandle(errors);
  if (pipeWrite != INVALID_HANDLE_VALUE) {
    const auto feed = [&](const std::string& bytes) {
      std::size_t at = 0;
      // A writePiece of 0 offers all bytes in one write; 4 splits 10 bytes into writes of 4, 4 and
      // 2.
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
    if (started && feed(call.input) && call.morePieces) {
      std::string more;
      while (call.morePieces(more) && feed(more)) {
      }
    }
    // Ends the program's input, so it must come before the wait below.
    CloseHandle(pipeWrite);
  }
  if (!started) {
    run.err = "could not start the program: error " + std::to_string(startError);
    return run;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  PROCESS_MEMORY_COUNTERS memory{};
  // The counters can still be read after the exit, as long as the process handle is open.
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    run.peakKib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
  run.status = static_cast<int>(status);
  CollectRunFiles(call, files, run);
  return run;
}

std::string FixturePath(const std::string& name) {
  return HostPath(std::string(QUWEI_CLI_FIXTURES) + "/" + name);
}

CliRun RunCliInConsole(const ConsoleCall& call) {
  CliRun run;
  // One console for the whole test program, got once; the handles that gtest writes to stay.
  static const bool haveConsole = [] {
    // A process has at most one console, so the old one is freed first. AllocConsole replaces the
    // standard handles, hence the saving and restoring.
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                 err = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    const bool made = AllocConsole();
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    return made;
  }();
  if (!haveConsole) return run;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  const HANDLE keys =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE || keys == INVALID_HANDLE_VALUE) return run;
  constexpr SHORT kColumns = 160, kRows = 60;  // room for every line of a test unwrapped
  SetConsoleScreenBufferSize(screen, {kColumns, kRows});
  SetConsoleActiveScreenBuffer(screen);  // where typed lines echo
  SetConsoleMode(keys, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  // The console is shared by all calls, so keys left unread by an earlier run are dropped before
  // new ones are queued.
  FlushConsoleInputBuffer(keys);
  std::vector<INPUT_RECORD> presses;
  for (const char16_t unit : call.typed) {
    // Each unit becomes a press and a release, so typing "a\r" queues four records.
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      key.bKeyDown = down;
      key.wRepeatCount = 1;
      key.uChar.UnicodeChar = static_cast<wchar_t>(unit);
      key.wVirtualKeyCode = unit == u'\r' ? VK_RETURN : unit == 0x1A ? 'Z' : 0;
      key.dwControlKeyState = unit == 0x1A ? LEFT_CTRL_PRESSED : 0;
      presses.push_back(record);
    }
  }
  DWORD written = 0;
  if (!presses.empty()) {
    WriteConsoleInputW(keys, presses.data(), static_cast<DWORD>(presses.size()), &written);
  }

  HANDLE input = keys;
  if (!call.inputFile.empty()) {
    input = CreateFileW(Wide(call.inputFile).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  PROCESS_INFORMATION process{};
  // Output and errors share one screen buffer, so their texts stand in the order they were
  // written.
  if (StartCli(call.args, input, screen, screen, process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    run.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }

  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  // The cursor's own row counts too: after "hi\n" the cursor is on row 1, and out becomes
  // "hi\n\n".
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), {0, row},
                                &read);
    cells.resize(read);
    while (!cells.empty() && cells.back() == L' ') cells.pop_back();
    run.out += encoding::Utf8FromUtf16(std::u16string(cells.begin(), cells.end())) + "\n";
  }
  if (input != keys) CloseHandle(input);
  CloseHandle(keys);
  CloseHandle(screen);
  return run;
}

std::optional<std::string> FullDevice() {
  return std::nullopt;
}

std::string NullDevice() {
  return "NUL";
}

}  // namespace quwei::cli::test
