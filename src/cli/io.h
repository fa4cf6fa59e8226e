// The few file-descriptor calls quwei-cli needs, with one file per platform: reading in binary
// mode, and whole writes. On Windows a console takes and gives UTF-16, so there standard input,
// output and error that are a console are read and written as UTF-16 and converted; pipes and
// files carry the bytes unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quwei::cli {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Puts standard input and output into binary mode, so that no byte is translated (Windows).
void UseBinaryStandardStreams();

// Gives a pipe on standard output a buffer of 1 MiB where the system allows it (Linux), so that
// a large result goes out in fewer, larger steps while the reader takes it; anything else is left
// as it is.
void WidenOutputPipe();

// The command line, program name first, in UTF-8: on Windows from its UTF-16 form, so that a
// file name of any characters arrives whole, whatever the code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// What the bytes of standard input and output are where they meet a console: UTF-8, or code page
// 936 (--gbk). Standard error is always UTF-8. Nothing changes for pipes and files.
enum class ConsoleBytes { kUtf8, kGbk };
void SetConsoleBytes(ConsoleBytes bytes);

// Opens a file for reading in binary mode: a descriptor, or -1 with `error` set. `name` is UTF-8.
int OpenForReading(const std::string& name, std::string& error);
void Close(int fd);

// Up to `size` bytes: the number read, 0 at the end, -1 on failure with `error` set. Returns what
// is there when less is available (a pipe or a terminal), so that output can follow input.
long ReadSome(int fd, char* buffer, std::size_t size, std::string& error);

// Whether more input can be read at once, without waiting (a pipe whose writer keeps it full):
// then a reader gathers a larger piece before working on it. False where the system cannot tell.
bool MoreWaiting(int fd);

// Whether `fd` is a file on a disk, whose reads never wait for a writer (no pipe, terminal or
// device): then it can be read ahead of its use.
bool IsRegularFile(int fd);

// All `size` bytes, or false with `error` set.
bool WriteAll(int fd, const char* data, std::size_t size, std::string& error);

}  // namespace quwei::cli
