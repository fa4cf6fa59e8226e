#include "shell/shortcut.h"

#include <gtest/gtest.h>

namespace quwei {
namespace {

TEST(ShortcutTarget, JoinsDirectorySeparatorAndNameByteForByte) {
  struct Case {
    std::string directory;
    char separator;
    std::string name, expected;
  };
  const Case cases[] = {
      {"C:\\Tools", '\\', "zone.exe", "C:\\Tools\\zone.exe"},
      {"C:", '\\', "zone.exe", "C:\\zone.exe"},  // root of a drive: one backslash
      {"/opt/quwei", '/', "quwei", "/opt/quwei/quwei"},
      {"", '/', "quwei", "/quwei"},  // root folder on Linux
      {"C:\\Tools", '\\', "", "C:\\Tools\\"},
      // A trail byte 0x5C stays as it is, and no second separator is added.
      {"C:\\\xB1\x5C", '\\', "\xC7\xF8.exe", "C:\\\xB1\x5C\\\xC7\xF8.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutTarget(c.directory, c.separator, c.name), c.expected);
  }
}

TEST(ShortcutFileName, AppendsTheExtensionOnlyToANameWithoutAnyDot) {
  const std::string ext(ShortcutExtension());
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"MorvaneVer1.0.lnk", "MorvaneVer1.0.lnk"},
      {"quwei", "quwei" + ext},
      {"quwei.txt", "quwei.txt"},
      {"dir.d\\quwei", "dir.d\\quwei"},  // a dot anywhere counts
      {".", "."},
      {"", ext},
      {"\xC7\xF8\xCE\xBB", "\xC7\xF8\xCE\xBB" + ext},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutFileName(c.name), c.expected) << c.name;
  EXPECT_EQ(ShortcutButtonFileName(), "MorvaneVer1.0" + ext);
}

}  // namespace
}  // namespace quwei
