/*
 * Checks the quoting of one Exec argument and the text of a whole entry, which comes back as an
 * optional, empty when a path cannot be written. Texts are mostly compared whole, so the order of
 * the keys and the last newline count too.
 */
#include "shell/desktop_entry.h"

#include <gtest/gtest.h>

namespace quwei::shell {
namespace {

TEST(QuoteExecArgument, QuotesEscapesAndDoublesPercent) {
  struct Case {
    std::string argument, expected;
  };
  // Two escapings are stacked, the quoting's and then the value's: a backslash becomes two, then
  // four. A tab or newline meets only the second, so it keeps a single backslash.
  const Case cases[] = {
      {"/usr/bin/quwei", R"("/usr/bin/quwei")"},
      {"/a b/q", R"("/a b/q")"},
      {R"(/a"b)", R"("/a\\"b")"},  // \" in the word, its backslash doubled in the value
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},  // four backslashes stand for one
      {"/100%", R"("/100%%")"},
      {"/it's", R"("/it's")"},
      {"/a\tb\nc", R"("/a\tb\nc")"},
      {"/\xE5\x8C\xBA\xE4\xBD\x8D", "\"/\xE5\x8C\xBA\xE4\xBD\x8D\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteExecArgument(c.argument), c.expected) << c.argument;
}

TEST(DesktopEntryText, WritesTheApplicationEntry) {
  EXPECT_EQ(DesktopEntryText({.program = "/opt/q u/quwei"}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=MorvaneVer1.0\n"
            "Exec=\"/opt/q u/quwei\"\n"
            "Terminal=false\n");
  // The icon gets the value's escaping without the quotes: its leading space becomes \s and its
  // backslash is doubled.
  EXPECT_EQ(DesktopEntryText({.program = "/usr/bin/quwei", .icon = " /\xE5\x8C\xBA\\"}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=MorvaneVer1.0\n"
            "Exec=\"/usr/bin/quwei\"\n"
            "Icon=\\s/\xE5\x8C\xBA\\\\\n"
            "Terminal=false\n");
  EXPECT_NE(
      DesktopEntryText({.program = "/opt/100%/quwei"})->find("\nExec=env \"/opt/100%%/quwei\"\n"),
      std::string::npos);
}

TEST(DesktopEntryText, RefusesWhatAValueCannotHold) {
  const char* bad[] = {
      "/opt/\xC7\xF8",      // GBK, not UTF-8
      "/opt/\xC0\xAF",      // overlong '/'
      "/opt/\xED\xA0\x80",  // a surrogate
      "/opt/\xE5\x8C",      // cut short
      "/opt/a\x01",         // a control character
      "/opt/\xC2\x85",      // a C1 control (NEL)
  };
  // Program and icon are tried apart, so that neither check can hide behind the other.
  for (const char* path : bad) {
    EXPECT_FALSE(DesktopEntryText({.program = path})) << path;
    EXPECT_FALSE(DesktopEntryText({.program = "/q", .icon = path})) << path;
  }
  EXPECT_TRUE(DesktopEntryText({.program = "/opt/\xF0\x9F\x98\x80"}));
}

}  // namespace
}  // namespace quwei::shell
