#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/scratch_folder.h"
#include "os/file.h"

namespace quwei::os {
namespace {

TEST(CloseAllOpenFiles, ClosesEveryFileStillOpenAndOnlyThose) {
  const testing::ScratchFolder scratch("quwei-file-registry");
  const std::filesystem::path& dir = scratch.path();
  SystemFile a, b, c;
  ASSERT_TRUE(a.OpenForUpdate((dir / "a").string()));
  ASSERT_TRUE(b.OpenForUpdate((dir / "b").string()));
  ASSERT_TRUE(c.OpenForUpdate((dir / "c").string()));
  b.Close();
  CloseAllOpenFiles();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(c.IsOpen());
  char byte = 0;
  EXPECT_FALSE(a.Write(&byte, 1));  // really closed, not just marked
  {
    SystemFile scoped;
    ASSERT_TRUE(scoped.OpenForUpdate((dir / "d").string()));
  }  // closed by its destructor, and off the list
  CloseAllOpenFiles();
}

}  // namespace
}  // namespace quwei::os
