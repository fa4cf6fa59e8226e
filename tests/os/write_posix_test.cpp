/*
 * Checks MakeDirectories against the real file system: nested creation with an exact mode, repeat
 * calls on existing folders, and the paths it must refuse.
 */
#include "os/write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quwei::os {
namespace {

namespace fs = std::filesystem;

TEST(MakeDirectories, MakesTheMissingFoldersWithTheModeAndAcceptsExistingOnes) {
  const fs::path base = fs::temp_directory_path() / ("quwei-mkdirs-" + std::to_string(getpid()));
  fs::remove_all(base);
  // A mask of 022 takes nothing from 0700, so the folders must show exactly 0700, while a mode of
  // 0777 would come out as 0755.
  const mode_t oldMask = umask(022);
  EXPECT_TRUE(MakeDirectories(Utf8PathView((base / "a/b/c").string()), 0700));
  EXPECT_TRUE(MakeDirectories(Utf8PathView((base / "a/b/c/").string()), 0700));  // there already
  umask(oldMask);
  for (const char* sub : {"", "a", "a/b", "a/b/c"}) {
    EXPECT_EQ(fs::status(base / sub).permissions(), fs::perms::owner_all) << sub;
  }

  std::ofstream(base / "file") << "x";
  EXPECT_FALSE(MakeDirectories(Utf8PathView((base / "file").string()), 0700));
  EXPECT_FALSE(MakeDirectories(Utf8PathView((base / "file/d").string()), 0700));
  EXPECT_FALSE(MakeDirectories(Utf8PathView("relative/folder"), 0700));
  EXPECT_FALSE(MakeDirectories(Utf8PathView(""), 0700));
  // procfs takes no new folders even from root, so this fails whoever runs the test.
  EXPECT_FALSE(MakeDirectories(Utf8PathView("/proc/quwei-no"), 0700));
  EXPECT_TRUE(MakeDirectories(Utf8PathView("/"), 0700));
  fs::remove_all(base);
}

}  // namespace
}  // namespace quwei::os
