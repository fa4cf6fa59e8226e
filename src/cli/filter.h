// The contract of quwei-cli's modes: each a filter that takes the input in pieces of any size, so
// that memory stays bounded however long the input, or a line of it, is. One file pair per mode
// (line_query, byte_query, code_decoder, code_table) and one for the input's byte-order marks
// (unicode_input); where their output goes is output.h and gbk_sink.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quwei::cli {

// The place of a piece of input: the name of the file it comes from and the offset of its first
// byte in that file.
struct Place {
  std::string source;
  std::uint64_t offset = 0;
};

// What went wrong in the input, told after the output: the exit status it calls for (0 for
// nothing, 1 for codes that are no character, 2 for input that is not valid) and one message
// for each thing.
struct Outcome {
  int status = 0;
  std::vector<std::string> messages;
};

// One mode of quwei-cli: takes the input file after file, each in pieces of any size, and
// writes its output as it goes.
class Filter {
 public:
  virtual ~Filter() = default;
  // The bytes that follow come from `start.source`, the first of them at `start.offset`.
  virtual void BeginSource(const Place& start) = 0;
  // False once the input is found not valid: the filter then takes nothing more of this source.
  virtual bool Take(std::string_view bytes) = 0;
  // After Take gave false: the rest of the current source is dropped (its message stays for
  // Result), and the filter takes input again from the next BeginSource on. A filter that never
  // refuses input has nothing to do.
  virtual void DropSource() {}
  // The end of all input; false if it ends in the middle of something.
  virtual bool Finish() = 0;
  virtual Outcome Result() const = 0;
};

// Where input that is not valid starts, and whether its bytes there read as a character of
// GB 2312 in code page 936 (a file in GBK, read as UTF-8).
struct Invalid {
  Place at;
  bool looksLikeGbk = false;
};

// Whether `bytes` begin with a character of GB 2312 (zones 1 to 87) in code page 936.
bool LooksLikeGbk(std::string_view bytes);

// The message for input that is not valid UTF-8 (or UTF-16) at `at`.
std::string InvalidMessage(const Place& at, const char* encoding = "UTF-8",
                           bool looksLikeGbk = false);
std::string InvalidMessage(const Invalid& invalid, const char* encoding = "UTF-8");

}  // namespace quwei::cli
