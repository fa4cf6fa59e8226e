/*
 * Cuts, searches and joins byte strings by offset. MidText and JoinText work out the final size
 * first and get their room from AllocateText, so a failed request ends in ReportOutOfMemory
 * instead of an exception. The handler is the only shared state.
 */
#include "lookup/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quwei::lookup {
namespace {

// A plain pointer without a lock, so set it before other threads may need it.
OutOfMemoryHandler g_outOfMemory = nullptr;

}  // namespace

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) noexcept {
  g_outOfMemory = handler;
}

void ReportOutOfMemory(std::size_t bytes) {
  if (g_outOfMemory) g_outOfMemory(bytes);
  std::abort();  // a handler that returns leaves no sound way on
}

// length_error comes from a size beyond what a string can ever hold, bad_alloc from a failed
// allocation.
GbkText AllocateText(std::size_t bytes) {
  GbkText text;
  try {
    text.reserve(bytes);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(bytes);
  } catch (const std::length_error&) {
    ReportOutOfMemory(bytes);
  }
  return text;
}

std::int32_t TextLength(std::string_view text) {
  return static_cast<std::int32_t>(text.size());
}

GbkText MidText(std::string_view text, std::int32_t start, std::int32_t count) {
  const std::int32_t length = TextLength(text);
  if (start < 1 || start > length || count <= 0) return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  // Comparing with what is left avoids adding start and count, which could overflow: start 3,
  // count 100 on 8 bytes gives 6.
  const std::size_t n = std::min(static_cast<std::size_t>(count), text.size() - from);
  GbkText piece = AllocateText(n);
  piece.assign(text.substr(from, n));
  return piece;
}

// `remaining` is always the size less k; keeping it at n or more keeps memcmp inside the haystack.
// Searching B0 A1 B0 A2 for A1 B0 gives -1, as only offsets 0 and 2 are tried.
std::int32_t SearchText(std::string_view haystack, std::string_view needle) {
  const std::size_t n = needle.size();
  std::size_t k = 0;
  std::size_t remaining = haystack.size();
  if (remaining < n) return -1;
  if (n == 0) return 1;  // the empty needle matches at the first candidate
  for (;;) {
    if (haystack[k] == needle[0] && std::memcmp(haystack.data() + k, needle.data(), n) == 0) {
      return static_cast<std::int32_t>(k + 1);
    }
    if (static_cast<unsigned char>(haystack[k]) >= 0x80) {
      // Stepping by two here would wrap the unsigned `remaining` from 1 to a huge value.
      if (k + 1 == haystack.size()) return -1;  // a lead byte with no trail byte
      k += 2;
      remaining -= 2;
    } else {
      k += 1;
      remaining -= 1;
    }
    if (remaining < n) return -1;
  }
}

GbkText JoinText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  GbkText joined = AllocateText(total);
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

}  // namespace quwei::lookup
