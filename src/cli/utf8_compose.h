// The default mode's query straight from UTF-8 to UTF-8: every code point gives its piece of the
// result, looked up in a table made once from the code page 936 conversion itself, so the result
// is byte for byte that of converting each line to code page 936, composing it and converting the
// result back, at a fraction of the cost. Over lookup/ and os/.
#pragma once

#include <cstddef>
#include <string_view>

namespace quwei::cli {

// The room ComposeUtf8 needs for `n` input bytes: a character of the table, three bytes in UTF-8,
// gives itself, its code and a space (10 bytes), anything else at most one byte; and a piece is
// written with a copy of 16 bytes, which may reach beyond the last one.
constexpr std::size_t Utf8ComposedRoom(std::size_t n) {
  return 4 * n + 16;
}

// How a run of composition ended.
enum class Utf8Stop {
  kEnd,       // every byte was composed
  kCutShort,  // the last bytes are a sequence the end cut off, or a CR that an LF may follow
  kInvalid,   // at `read` starts a sequence that is not valid UTF-8
};

struct Utf8Composed {
  Utf8Stop stop = Utf8Stop::kEnd;
  std::size_t read = 0;     // input bytes composed (where the stop is)
  std::size_t written = 0;  // output bytes written
  // The output offset just after the last line feed written (0 if none): where the output of
  // the line that holds `read` begins.
  std::size_t lineStart = 0;
};

// Composes `utf8` into `out`, which has room for Utf8ComposedRoom(utf8.size()) bytes: each
// LF gives an LF, a CR right before an LF gives nothing (CR LF ends a line as LF does), every other
// code point its piece: "啊(1601) " for a character of the table, a space for any other. Stops
// before an invalid sequence, and, unless `atEnd`, before a last sequence that is cut off or a
// last CR; at the end such a CR is a character of its own and gives a space.
Utf8Composed ComposeUtf8(std::string_view utf8, char* out, bool atEnd);

}  // namespace quwei::cli
