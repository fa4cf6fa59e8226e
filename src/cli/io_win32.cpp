#include <windows.h>
// after windows.h, which they need
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/io.h"
#include "encoding/codepage.h"
#include "encoding/rules/utf16.h"

namespace quwei::cli {

namespace {

constexpr std::size_t kMaxTransfer = 1u << 30;  // _read and _write take unsigned int counts
// UTF-16 units per console call: the consoles of older Windows refuse much larger ones.
constexpr std::size_t kConsolePiece = 8192;

ConsoleBytes consoleBytes = ConsoleBytes::kUtf8;

using encoding::IsHighSurrogate;

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text), n);
  LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                              message.back() == u'.' || message.back() == u' ')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(code)
                         : encoding::Utf8FromUtf16(message);
}

// The console behind a descriptor, or null when it is a pipe, a file or a device.
HANDLE ConsoleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Bytes in UTF-8 or code page 936 to a console as UTF-16. A character cut between two writes
// waits for the rest; what is left at the end of the program is written as it stands.
class ConsoleOutput {
 public:
  ConsoleOutput(HANDLE console, bool alwaysUtf8) : console_(console), alwaysUtf8_(alwaysUtf8) {}
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ~ConsoleOutput() {
    std::string ignored;
    if (!pending_.empty()) WriteUnits(Decode(/*atEnd=*/true), ignored);
  }

  bool Write(std::string_view bytes, std::string& error) {
    pending_.append(bytes);
    return WriteUnits(Decode(/*atEnd=*/false), error);
  }

 private:
  // Takes from `pending_` the whole characters (all of it at the end) and gives their UTF-16.
  std::u16string Decode(bool atEnd) {
    std::string_view rest = pending_;
    std::u16string text;
    if (alwaysUtf8_ || consoleBytes == ConsoleBytes::kUtf8) {
      while (!rest.empty()) {
        bool cutShort = false;
        const std::size_t valid = encoding::ValidUtf8Prefix(rest, &cutShort);
        text += encoding::Utf16FromUtf8(rest.substr(0, valid));
        rest.remove_prefix(valid);
        if (rest.empty() || (cutShort && !atEnd)) break;
        text.push_back(u'\uFFFD');  // an invalid byte, shown as such
        rest.remove_prefix(1);
      }
    } else {
      const std::size_t whole = encoding::WholeGbkPrefix(rest, atEnd);
      text = encoding::Utf16FromGbk(rest.substr(0, whole));
      rest.remove_prefix(whole);
    }
    pending_.erase(0, pending_.size() - rest.size());
    return text;
  }

  bool WriteUnits(std::u16string_view text, std::string& error) {
    while (!text.empty()) {
      std::size_t n = std::min(text.size(), kConsolePiece);
      if (n < text.size() && IsHighSurrogate(text[n - 1])) --n;  // a pair stays together
      DWORD written = 0;
      if (!WriteConsoleW(console_, text.data(), static_cast<DWORD>(n), &written, nullptr)) {
        error = SystemMessage(GetLastError());
        return false;
      }
      if (written == 0) {
        error = "nothing written";
        return false;
      }
      text.remove_prefix(written);
    }
    return true;
  }

  HANDLE console_;
  bool alwaysUtf8_;
  std::string pending_;
};

// A console's typed lines as UTF-8 or code page 936 bytes. Ctrl+Z ends the input where it stands,
// as it does for the C runtime's text-mode reads.
class ConsoleInput {
 public:
  explicit ConsoleInput(HANDLE console) : console_(console) {}

  long Read(char* buffer, std::size_t size, std::string& error) {
    while (ready_.empty() && !ended_) {
      wchar_t units[kConsolePiece];
      DWORD n = 0;
      if (!ReadConsoleW(console_, units, static_cast<DWORD>(kConsolePiece), &n, nullptr)) {
        error = SystemMessage(GetLastError());
        return -1;
      }
      if (n == 0) {  // Ctrl+C or Ctrl+Break cut the read short
        ended_ = true;
        break;
      }
      std::u16string text = std::move(halfPair_);
      halfPair_.clear();
      text.append(reinterpret_cast<const char16_t*>(units), n);
      if (const std::size_t z = text.find(u'\x1A'); z != std::u16string::npos) {
        text.resize(z);
        ended_ = true;
      }
      // A pair of units can come in two reads: the first half waits for the second.
      if (!ended_ && !text.empty() && IsHighSurrogate(text.back())) {
        halfPair_.push_back(text.back());
        text.pop_back();
      }
      ready_ = consoleBytes == ConsoleBytes::kGbk ? encoding::GbkFromUtf16(text)
                                                  : encoding::Utf8FromUtf16(text);
      taken_ = 0;
    }
    const std::size_t n = std::min(size, ready_.size() - taken_);
    std::memcpy(buffer, ready_.data() + taken_, n);
    taken_ += n;
    if (taken_ == ready_.size()) ready_.clear();
    return static_cast<long>(n);
  }

 private:
  HANDLE console_;
  std::string ready_;
  std::size_t taken_ = 0;
  std::u16string halfPair_;
  bool ended_ = false;
};

// The console behind standard output or error, looked up once; null for a pipe or a file.
ConsoleOutput* ConsoleOutputOf(int fd) {
  if (fd == kStandardOutput) {
    static const HANDLE console = ConsoleOf(kStandardOutput);
    static ConsoleOutput output(console, /*alwaysUtf8=*/false);
    return console ? &output : nullptr;
  }
  if (fd == kStandardError) {
    static const HANDLE console = ConsoleOf(kStandardError);
    static ConsoleOutput output(console, /*alwaysUtf8=*/true);
    return console ? &output : nullptr;
  }
  return nullptr;
}

ConsoleInput* ConsoleInputOf(int fd) {
  if (fd != kStandardInput) return nullptr;
  static const HANDLE console = ConsoleOf(kStandardInput);
  static ConsoleInput input(console);
  return console ? &input : nullptr;
}

}  // namespace

void WidenOutputPipe() {}

void UseBinaryStandardStreams() {
  // Text mode would turn LF into CR LF on the way out and stop reading at Ctrl+Z.
  _setmode(kStandardInput, _O_BINARY);
  _setmode(kStandardOutput, _O_BINARY);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page, which may not hold a file's name.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(encoding::Utf8FromUtf16(reinterpret_cast<const char16_t*>(wide[i])));
  }
  LocalFree(wide);
  return args;
}

void SetConsoleBytes(ConsoleBytes bytes) {
  consoleBytes = bytes;
}

int OpenForReading(const std::string& name, std::string& error) {
  const std::u16string wide = encoding::Utf16FromUtf8(name);
  const int fd = _wopen(reinterpret_cast<const wchar_t*>(wide.c_str()), _O_RDONLY | _O_BINARY);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

void Close(int fd) {
  _close(fd);
}

long ReadSome(int fd, char* buffer, std::size_t size, std::string& error) {
  if (ConsoleInput* console = ConsoleInputOf(fd)) return console->Read(buffer, size, error);
  const int n = _read(fd, buffer, static_cast<unsigned>(std::min(size, kMaxTransfer)));
  if (n < 0) error = std::strerror(errno);
  return n;
}

bool MoreWaiting(int) {
  return false;  // each read is worked on as it comes, as before
}

bool IsRegularFile(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string& error) {
  if (ConsoleOutput* console = ConsoleOutputOf(fd)) {
    return console->Write(std::string_view(data, size), error);
  }
  while (size > 0) {
    const int n = _write(fd, data, static_cast<unsigned>(std::min(size, kMaxTransfer)));
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quwei::cli
