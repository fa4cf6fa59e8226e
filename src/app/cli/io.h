// The few file-descriptor calls quwei-cli needs, with one file per platform: reading in binary
// mode, and whole writes.
#pragma once

#include <cstddef>
#include <string>

namespace quwei::cli {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// Puts standard input and output into binary mode, so that no byte is translated (Windows).
void UseBinaryStandardStreams();

// Opens a file for reading in binary mode: a descriptor, or -1 with `error` set.
int OpenForReading(const std::string& name, std::string& error);
void Close(int fd);

// Up to `size` bytes: the number read, 0 at the end, -1 on failure with `error` set. Returns what
// is there when less is available (a pipe or a terminal), so that output can follow input.
long ReadSome(int fd, char* buffer, std::size_t size, std::string& error);

// All `size` bytes, or false with `error` set.
bool WriteAll(int fd, const char* data, std::size_t size, std::string& error);

}  // namespace quwei::cli
