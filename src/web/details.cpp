// The C++ entry of the page's second view, 编码详情: the rows of codes of a text and the readings
// of codes, from lookup/character_codes.h, the same module quwei-cli's --table, --form and
// --explain use. Text comes in as UTF-8 (a TextEncoder's output) and goes out as UTF-8 in a
// buffer the page reads until the next call.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/character_codes.h"

namespace quwei::web {
namespace {

std::string g_details;

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20) {
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// The characters of UTF-8 text one by one, as UTF-8, with their code points.
template <typename Take>
void ForEachCharacter(std::string_view utf8, Take take) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    const std::string_view bytes = utf8.substr(i, length);
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < bytes.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    }
    take(bytes, c);
    i += length;
  }
}

}  // namespace
}  // namespace quwei::web

using namespace quwei;
using namespace quwei::web;

extern "C" {

// The rows of the table of codes for valid UTF-8 text, one for each character but line breaks,
// as a JSON array of arrays of nine strings: 字, 区位码 by the form rule (0000 outside GB 2312),
// 国标码, 机内码, Unicode, GB 18030, the mainland's telegraph code, Taiwan's, and the notes of
// --form, one line each ("" where there is none).
EMSCRIPTEN_KEEPALIVE void quwei_details_rows(const char* utf8, std::size_t size) {
  g_details = "[";
  ForEachCharacter({utf8, size}, [](std::string_view bytes, char32_t c) {
    if (c == '\n' || c == '\r') return;
    const lookup::CharacterCodes codes = lookup::CodesOf(c);
    std::string notes;
    for (const std::string& note : lookup::FormNotes(codes)) {
      if (!notes.empty()) notes += "\n";
      notes += note;
    }
    const std::string cells[] = {
        std::string(bytes),
        lookup::FormQuweiText(codes),
        lookup::GuobiaoText(codes),
        lookup::NeimaText(codes),
        lookup::UnicodeText(codes),
        lookup::Gb18030Text(codes),
        lookup::TelegraphText(codes.mainland),
        lookup::TelegraphText(codes.taiwan),
        notes,
    };
    if (g_details.size() > 1) g_details.push_back(',');
    g_details.push_back('[');
    for (std::size_t k = 0; k < std::size(cells); ++k) {
      if (k > 0) g_details.push_back(',');
      AppendJsonString(g_details, cells[k]);
    }
    g_details.push_back(']');
  });
  g_details.push_back(']');
}

// Every reading of the codes and characters of valid UTF-8 text, line by line, as --explain
// writes them.
EMSCRIPTEN_KEEPALIVE void quwei_details_explain(const char* utf8, std::size_t size) {
  g_details.clear();
  std::string_view text(utf8, size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const lookup::Explanation explanation = lookup::Explain(text.substr(0, end));
    if (!explanation.text.empty()) {
      if (!g_details.empty()) g_details += "\n";
      g_details += explanation.text;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The last call's result, until the next call.
EMSCRIPTEN_KEEPALIVE const char* quwei_details_data() {
  return g_details.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t quwei_details_size() {
  return g_details.size();
}

}  // extern "C"
