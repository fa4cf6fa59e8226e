// The Windows build of quwei-cli has no font export (no FreeType there): it says so, writes
// nothing and ends with status 2.
#include <gtest/gtest.h>

#include "cli/run_cli.h"

namespace quwei::cli::test {
namespace {

TEST(FontExport, TheWindowsBuildSaysItHasNone) {
  const std::string out = TempPath("export.hzk");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--hzk", "-o", out},
                                               {"--glyphs", "-o", out},
                                               {"--glyph-sheet=16", "-o", out}}) {
    const CliRun run = RunCli({args, "啊"});
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("the Windows build of quwei-cli has no font export"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFileBytes(out), "") << args[0];
  }
  // The options are still checked first, as on Linux.
  const CliRun wrong = RunCli({{"--hzk", "--zones=0"}, ""});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("zones are A-B"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace quwei::cli::test
