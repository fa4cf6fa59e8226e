#include "shell/desktop_entry.h"

namespace quwei {
namespace {

// Whether `text` is valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) and free
// of control characters that a value cannot hold.
bool IsWritableText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t value = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      value = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      value = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      value = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = value << 6 | (next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    if (value >= 0x80 && value <= 0x9F) return false;  // C1 controls
    i += length;
  }
  return true;
}

// A value of type string: backslash and the three control characters escaped, and a leading
// space kept (a reader trims the spaces around '=').
std::string EscapeString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeString(quoted);
}

std::optional<std::string> DesktopEntryText(const DesktopEntryContent& content) {
  for (const auto& text : {std::optional<std::string_view>(content.program), content.argument,
                           content.comment, content.workingDirectory, content.icon}) {
    if (text && !IsWritableText(*text)) return std::nullopt;
  }
  // GLib checks that the program exists before undoing the %% escapes, so it would refuse a
  // program whose path holds a '%'; such a program is started through env, whose arguments it
  // does unescape.
  std::string exec = content.program.find('%') == std::string_view::npos ? std::string() : "env ";
  exec += QuoteExecArgument(content.program);
  if (content.argument) exec += " " + QuoteExecArgument(*content.argument);

  // No Version key: it is optional, and validators older than the 1.5 rules that this entry
  // follows (Debian 12's desktop-file-validate) refuse "1.5", though nothing here is new in it.
  std::string out =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=MorvaneVer1.0\n";
  if (content.comment) out += "Comment=" + EscapeString(*content.comment) + "\n";
  out += "Exec=" + exec + "\n";
  if (content.workingDirectory) out += "Path=" + EscapeString(*content.workingDirectory) + "\n";
  if (content.icon) out += "Icon=" + EscapeString(*content.icon) + "\n";
  out += "Terminal=false\n";
  return out;
}

}  // namespace quwei
