// Writes the texts of the page as a JSON object of UTF-8 strings, converted from the desktop
// programs' texts (ui/texts.h, code page 936) by the page's own conversion. Run at build time
// under Node; the page's HTML and its texts module are made from its output.
#include <cstdio>
#include <string>
#include <string_view>

#include "os/codepage.h"
#include "ui/texts.h"

namespace {

struct NamedText {
  const char* name;
  std::string_view gbk;
};

namespace text = quwei::ui::text;
constexpr NamedText kTexts[] = {
    {"mainCaption", text::kMainCaption},
    {"aboutCaption", text::kAboutCaption},
    {"queryCaption", text::kQueryCaption},
    {"saveCaption", text::kSaveCaption},
    {"viewHistoryCaption", text::kViewHistoryCaption},
    {"exitCaption", text::kExitCaption},
    {"shortcutCaption", text::kShortcutCaption},
    {"aboutButtonCaption", text::kAboutButtonCaption},
    {"closeAboutCaption", text::kCloseAboutCaption},
    {"resultsLabel", text::kResultsLabel},
    {"inputLabel", text::kInputLabel},
    {"creditLine", text::kCreditLine},
    {"errorCaption", text::kErrorCaption},
    {"runtimeError", text::kRuntimeError},
    {"errorMessageLabel", text::kErrorMessageLabel},
    {"outOfMemoryBefore", text::kOutOfMemoryBefore},
    {"outOfMemoryAfter", text::kOutOfMemoryAfter},
    {"aboutText", text::kAboutText},
};

std::string Json(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main() {
  std::string json = "{";
  for (const NamedText& t : kTexts) {
    if (json.size() > 1) json += ",";
    json += "\n  " + Json(t.name) + ": " + Json(quwei::Utf8FromGbk(t.gbk));
  }
  json += "\n}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}
