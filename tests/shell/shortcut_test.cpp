#include "shell/shortcut.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failing_allocator.h"
#include "common/scratch_folder.h"

namespace quwei::shell {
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
    EXPECT_EQ(
        ShortcutTarget(lookup::Utf8PathView(c.directory), c.separator, lookup::Utf8PathView(c.name))
            .str(),
        c.expected);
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
  for (const Case& c : cases)
    EXPECT_EQ(ShortcutFileName(lookup::Utf8PathView(c.name)).str(), c.expected) << c.name;
  EXPECT_EQ(ShortcutButtonFileName().str(), "MorvaneVer1.0" + ext);
}

struct OutOfMemory {
  std::size_t bytes;
};
[[noreturn]] void ThrowOutOfMemory(std::size_t bytes) {
  throw OutOfMemory{bytes};
}

// Every copy that writing a shortcut makes of its texts (the system's forms of a long target and
// icon) takes the out-of-memory path when it cannot be had, whichever of them it is, with
// the size of the copies; none is swallowed as a shortcut that silently fails.
TEST(SaveShortcutFile, NoMemoryForACopyTakesTheOutOfMemoryPath) {
  const quwei::testing::ScratchFolder folder("quwei-shortcut-memory");
  const std::string name = (folder / "long").string();
  const std::string target = (folder / std::string(100000, 'a')).string();
  const std::string icon = (folder / std::string(100000, 'i')).string();
  const ShortcutSpec shortcut{.target = lookup::Utf8PathView(target),
                              .icon = lookup::Utf8PathView(icon)};
  const std::size_t figure = 3 * (ShortcutFileName(lookup::Utf8PathView(name)).str().size() +
                                  target.size() + icon.size()) +
                             1;
  lookup::SetOutOfMemoryHandler(ThrowOutOfMemory);
  int failures = 0;
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE(k);
    quwei::testing::FailLargeRequest(k);
    bool reported = false;
    try {
      SaveShortcutFile(lookup::Utf8PathView(name), shortcut);  // the long name cannot be written
    } catch (const OutOfMemory& e) {
      reported = true;
      EXPECT_EQ(e.bytes, figure);
    }
    const long requests = quwei::testing::LargeRequests();
    quwei::testing::FailLargeRequest(0);
    if (!reported) {
      EXPECT_GT(requests, 0) << "no large copy was made at all";
      break;  // fewer than k large requests: every one of them has failed once
    }
    ++failures;
  }
  lookup::SetOutOfMemoryHandler(nullptr);
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace quwei::shell
