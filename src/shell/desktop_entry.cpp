#include "shell/desktop_entry.h"

#include "encoding/rules/utf8.h"

namespace quwei::shell {
namespace {

// Whether `text` is valid UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) and free
// of control characters that a value cannot hold: C0 but tab and the line ends, DEL, and C1
// (U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F).
bool IsWritableText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint;
    bool cutShort;
    const std::size_t length =
        encoding::ReadUtf8Sequence(bytes + at, text.size() - at, codePoint, cutShort);
    if (length == 0) return false;
    at += length;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return false;
    if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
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
  for (const auto& text : {std::optional<std::string_view>(content.program), content.icon}) {
    if (text && !IsWritableText(*text)) return std::nullopt;
  }
  // GLib checks that the program exists before undoing the %% escapes, so it would refuse a
  // program whose path holds a '%'; such a program is started through env, whose arguments it
  // does unescape.
  std::string exec = content.program.find('%') == std::string_view::npos ? std::string() : "env ";
  exec += QuoteExecArgument(content.program);

  // No Version key: it is optional, and validators older than the 1.5 rules that this entry
  // follows (Debian 12's desktop-file-validate) refuse "1.5", though nothing here is new in it.
  std::string out =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=MorvaneVer1.0\n";
  out += "Exec=" + exec + "\n";
  if (content.icon) out += "Icon=" + EscapeString(*content.icon) + "\n";
  out += "Terminal=false\n";
  return out;
}

}  // namespace quwei::shell
