// The character query: input text to result text, every two-byte pair followed by its piece of
// the code table and a space. Depends on the standard library only.
#pragma once

#include <cstddef>
#include <string_view>

#include "lookup/text.h"

namespace quwei {

// The result text for `input`: for every pair (bytes 1-2, 3-4, ...; a last odd byte alone) the
// 8 table bytes where SearchText(kZoneCodeTable, pair) finds it, or nothing, then one space.
// One index lookup per pair; the result is allocated once, at its exact size for a large input.
GbkText ComposeResult(std::string_view input);

// The size of ComposeResult(input) in bytes.
std::size_t ComposedSize(std::string_view input);

// Writes ComposeResult(input) to `out`, which has room for ComposedSize(input) bytes, and returns
// the number of bytes written. For callers that stream: cut the input at even offsets and the
// pieces join to the result of the whole.
std::size_t ComposeInto(std::string_view input, char* out);

// The same result by the plain steps: MidText for each pair, SearchText from the table's start,
// MidText of 8 bytes, joined on. A scan of the table for every pair: slow, and the reference
// that the index is checked against.
GbkText ComposeResultBySearch(std::string_view input);

}  // namespace quwei
