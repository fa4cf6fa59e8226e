// GBK text and the system's four text operations, with their byte semantics: lengths count bytes,
// positions are 1-based, a double-byte character may be cut. Depends on the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quwei::lookup {

// A byte string in code page 936. Never holds a zero byte; an absent text is the empty text.
using GbkText = std::string;

// GBK text that the caller keeps alive, as it crosses the toolkit edge (a caption, a control's
// text, a font face) or meets UTF-8 (a path) in one call. Made only on purpose, never from a
// string unnoticed, so that GBK, UTF-8 and paths cannot change places.
class GbkView {
 public:
  constexpr GbkView() = default;
  constexpr explicit GbkView(std::string_view gbk) : gbk_(gbk) {}

  constexpr std::string_view view() const { return gbk_; }
  constexpr bool empty() const { return gbk_.empty(); }

  friend constexpr bool operator==(GbkView, GbkView) = default;

 private:
  std::string_view gbk_;
};

// Called when memory for a text cannot be had, with the number of bytes asked for. The
// application sets it to its fatal-error path; it must not return. Without a handler the
// process aborts.
using OutOfMemoryHandler = void (*)(std::size_t bytes);
void SetOutOfMemoryHandler(OutOfMemoryHandler handler) noexcept;

// Reports a failed request for `bytes` of text memory; never returns.
[[noreturn]] void ReportOutOfMemory(std::size_t bytes);

// An empty text with room for `bytes` bytes, or the out-of-memory path.
GbkText AllocateText(std::size_t bytes);

// Runs `make`, which builds a text of about `bytes` bytes in a form of its own (UTF-16, a
// toolkit's string); a request for memory that it cannot have takes the out-of-memory path with
// that figure instead of unwinding.
template <typename Make>
decltype(auto) WithTextMemory(std::size_t bytes, Make&& make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(bytes);
  } catch (const std::length_error&) {
    ReportOutOfMemory(bytes);
  }
}

// Counts bytes, not characters: a character of GB 2312 is two.
std::int32_t TextLength(std::string_view text);

// `count` bytes of `text` from 1-based position `start` (fewer at the end of the text); the empty
// text when start < 1, start > the length, or count <= 0.
GbkText MidText(std::string_view text, std::int32_t start, std::int32_t count);

// The 1-based position of the first occurrence of `needle` that begins at a character start of
// `haystack`, or -1. Which offsets are character starts depends on the haystack's bytes alone: a
// byte of 0x80 or above starts a two-byte character.
std::int32_t SearchText(std::string_view haystack, std::string_view needle);

// Concatenates `parts` into one text allocated once, or takes the out-of-memory path.
GbkText JoinText(std::initializer_list<std::string_view> parts);

}  // namespace quwei::lookup
