// The page's C++ entry: the query of the desktop programs, for the page's JavaScript. Text comes
// in as UTF-8 or UTF-16 (a browser's text box, whose line breaks are LF), or as code page 936
// bytes, and the result goes out as UTF-8 (or code page 936 bytes) in a buffer the page reads.
// A text that cannot be had makes a call return kOutOfMemory with the bytes asked for; the page
// then starts a fresh instance of the module, since this one's heap is spent.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "encoding/codepage.h"
#include "lookup/query.h"
#include "lookup/text.h"

namespace quwei::web {
namespace {

constexpr int kDone = 0;
constexpr int kOutOfMemory = 1;

// Thrown by the out-of-memory handler, so that a query ends where it stands and the call says so.
struct OutOfTextMemory {
  std::size_t bytes;
};

[[noreturn]] void ThrowOutOfTextMemory(std::size_t bytes) {
  throw OutOfTextMemory{bytes};
}

std::string g_result;
double g_failedBytes = 0;

// The desktop input box gives each line break as CR LF; a browser's gives LF.
lookup::GbkText WithCrLf(lookup::GbkText gbk) {
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    if (gbk[i] == '\n' && (i == 0 || gbk[i - 1] != '\r')) ++lineFeeds;
  }
  if (lineFeeds == 0) return gbk;
  lookup::GbkText out = lookup::AllocateText(gbk.size() + lineFeeds);
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    if (gbk[i] == '\n' && (i == 0 || gbk[i - 1] != '\r')) out.push_back('\r');
    out.push_back(gbk[i]);
  }
  return out;
}

// The UTF-8 bytes that `gbk` can need, character by character as the conversion cuts it: a byte
// below 0x80 is one, 0x80 and 0xFF alone are three (U+20AC, U+F8F5), a pair is at most three (its
// character is in the BMP), a lead byte left alone is "?". For a result, only ASCII and pairs of
// zones 16 to 87, this is the size itself, where kUtf8PerGbkByte for every byte asked for three
// times the result.
std::size_t Utf8Room(std::string_view gbk) {
  std::size_t room = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < gbk.size() && gbk[i + 1] != '\0') {
      room += 3;
      ++i;
    } else {
      room += byte == 0x80 || byte == 0xFF ? 3 : 1;
    }
  }
  return room;
}

void SetUtf8Result(std::string_view gbk) {
  const std::size_t room = Utf8Room(gbk);
  lookup::WithTextMemory(room, [&] {
    g_result.clear();
    g_result.shrink_to_fit();
    g_result.resize(room);
  });
  g_result.resize(encoding::Utf8FromGbkInto(gbk, g_result.data()));
}

template <typename Query>
int Run(Query&& query) {
  try {
    g_result.clear();
    g_result.shrink_to_fit();
    query();
    return kDone;
  } catch (const OutOfTextMemory& failed) {
    g_result.clear();
    g_result.shrink_to_fit();
    g_failedBytes = static_cast<double>(failed.bytes);
    return kOutOfMemory;
  }
}

}  // namespace
}  // namespace quwei::web

using namespace quwei;
using namespace quwei::web;

extern "C" {

// The query of a browser's text, UTF-16 (`units` code units).
EMSCRIPTEN_KEEPALIVE int quwei_query_utf16(const char16_t* utf16, std::size_t units) {
  return Run([&] {
    lookup::SetOutOfMemoryHandler(ThrowOutOfTextMemory);
    const lookup::GbkText input = WithCrLf(encoding::GbkFromUtf16({utf16, units}));
    SetUtf8Result(lookup::ComposeResult(input));
  });
}

// The query of code page 936 bytes as they stand, the result in code page 936: quwei-cli --gbk.
EMSCRIPTEN_KEEPALIVE int quwei_query_gbk(const char* gbk, std::size_t size) {
  return Run([&] {
    lookup::SetOutOfMemoryHandler(ThrowOutOfTextMemory);
    g_result = lookup::ComposeResult({gbk, size});
  });
}

// Code page 936 bytes (a text file that is neither UTF-8 nor UTF-16) as UTF-8, for the input
// box: the conversion of the desktop programs, not the browser's own GBK decoder.
EMSCRIPTEN_KEEPALIVE int quwei_utf8_from_gbk(const char* gbk, std::size_t size) {
  return Run([&] {
    lookup::SetOutOfMemoryHandler(ThrowOutOfTextMemory);
    SetUtf8Result({gbk, size});
  });
}

// The last call's result, until the next call or quwei_result_free.
EMSCRIPTEN_KEEPALIVE const char* quwei_result_data() {
  return g_result.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t quwei_result_size() {
  return g_result.size();
}
EMSCRIPTEN_KEEPALIVE void quwei_result_free() {
  g_result.clear();
  g_result.shrink_to_fit();
}

// After kOutOfMemory: the bytes that the text asked for.
EMSCRIPTEN_KEEPALIVE double quwei_failed_bytes() {
  return g_failedBytes;
}

}  // extern "C"
