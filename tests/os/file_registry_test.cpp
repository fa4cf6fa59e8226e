/*
 * Opens three files in a scratch folder, closes one by hand, and checks that CloseAllOpenFiles
 * closes the other two and copes with files that were closed before it ran.
 */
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
  ASSERT_TRUE(a.Open(Utf8PathView((dir / "a").string()), Opening::kUpdate));
  ASSERT_TRUE(b.Open(Utf8PathView((dir / "b").string()), Opening::kUpdate));
  ASSERT_TRUE(c.Open(Utf8PathView((dir / "c").string()), Opening::kUpdate));
  b.Close();
  CloseAllOpenFiles();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(c.IsOpen());
  char byte = 0;
  EXPECT_FALSE(a.Write(&byte, 1));  // really closed, not just marked
  {
    SystemFile scoped;
    ASSERT_TRUE(scoped.Open(Utf8PathView((dir / "d").string()), Opening::kUpdate));
  }  // closed by its destructor, and off the list
  // By now scoped is destroyed and a, b and c are closed, so this call must find nothing left to
  // close.
  CloseAllOpenFiles();
}

}  // namespace
}  // namespace quwei::os
