// The character query: input text to result text, character by character, each character of the
// table followed by its piece of the code table, every character by a space. Depends on the
// standard library only.
#pragma once

#include <cstddef>
#include <string_view>

#include "lookup/text.h"

namespace quwei::lookup {

// How code page 936 cuts a text into characters: a byte from 0x81 to 0xFE followed by a byte from
// 0x40 to 0xFE other than 0x7F is one character of two bytes; a line break CR LF is one character
// of two bytes; any other byte is a character of one byte (a lead byte left alone at the end too).
// The size, 1 or 2, of the character that starts at 0-based `at` < text.size().
std::size_t CharacterSize(std::string_view text, std::size_t at);

// The result text for `input`: for every character, the 8 bytes of its entry when it is a
// character of the table (zones 16 to 87, "啊(1601)"), nothing for any other character (a letter,
// a digit, a space, a line break, a symbol of zones 1 to 15, a character of GBK outside GB 2312),
// and then one space: every 2 bytes of a character of the table give 9 result bytes. One index
// lookup per character; the result is allocated once, at its exact size for a large input.
GbkText ComposeResult(std::string_view input);

// Counts the bytes that ComposeResult(input) gives without writing them, so that a caller can
// make room for the result first.
std::size_t ComposedSize(std::string_view input);

// Writes ComposeResult(input) to `out`, which has room for ComposedSize(input) bytes, and returns
// the number of bytes written.
std::size_t ComposeInto(std::string_view input, char* out);

// For callers that stream the input in pieces: composes the characters of `input` into `out` as
// ComposeInto does, but, unless `atEnd`, leaves a last byte that may begin a character with the
// byte after it (a lead byte that starts a character, a CR) unread, for the caller to put in
// front of the next piece. The pieces then join to the result of the whole. `out` has room for
// ComposedSize(input) bytes; at most 9 bytes for every 2 bytes of input, rounded up, will do.
struct ComposedPart {
  std::size_t read = 0;     // bytes of `input` composed
  std::size_t written = 0;  // bytes of `out` written
};
ComposedPart ComposeSome(std::string_view input, char* out, bool atEnd);

// The ways the composition finds the characters and writes their pieces, all giving the same
// bytes: a byte at a time, 16 bytes at a time with SSE2, 32 at a time with AVX2. The fastest that
// the build and the processor have is chosen at the first query; tests and benchmarks choose
// each in turn.
enum class ComposePath { Portable, Sse2, Avx2 };
// Whether the build has `path` and the processor runs it.
bool ComposePathAvailable(ComposePath path);
// Makes every later query take `path`, if it is available; false, and nothing changed, if not.
// For tests and benchmarks; a query already running keeps the path it started with.
bool ChooseComposePath(ComposePath path);
ComposePath ChosenComposePath();

// The same result by the plain steps: MidText for each character, SearchText from the table's
// start for a character of two bytes (the table's characters are all two bytes; its one-byte
// characters are the digits and parentheses of the codes, never a character of the table), MidText
// of 8 bytes from there, joined on. A scan of the table for every character: slow, and the
// reference that the index is checked against.
GbkText ComposeResultBySearch(std::string_view input);

}  // namespace quwei::lookup
