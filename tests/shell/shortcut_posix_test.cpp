#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/lnk_reader.h"
#include "shell/shortcut.h"

namespace quwei {
namespace {

namespace fs = std::filesystem;
using test::ReadShellLink;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What `lnkinfo` prints for the file; the ASCII strings read as code page 936.
std::string LnkInfo(const fs::path& file) {
  const std::string command = "lnkinfo -c windows-936 '" + file.string() + "' 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// The value lnkinfo prints after "<label>:", or "(missing)".
std::string LnkInfoValue(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("\t" + label);
  if (at == std::string::npos) return "(missing)";
  const std::size_t colon = report.find(": ", at);
  const std::size_t end = report.find('\n', colon);
  return report.substr(colon + 2, end - colon - 2);
}

class PosixShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/quwei-shell-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr) << base;
    dir_ = name.data();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(PosixShortcut, LnkinfoReadsTheTargetBack) {
  if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0) {
    FAIL() << "lnkinfo (Debian package liblnk-utils) is missing; run scripts/setup";
  }
  const fs::path file = dir_ / "MorvaneVer1.0.lnk";
  for (const std::string target : {"/opt/quwei/quwei", "/opt/\xE5\x8C\xBA\xE4\xBD\x8D/quwei"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(WriteShortcutFile(file.string(), target));
    const std::string report = LnkInfo(file);
    EXPECT_EQ(LnkInfoValue(report, "Local path"), target) << report;
    EXPECT_EQ(LnkInfoValue(report, "Description"), "(missing)") << report;
  }

  // The strings, when given, in their order; lnkinfo prints UTF-8.
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/quwei/quwei", "\xC7\xF8\xCE\xBB\xC2\xEB",
                                "-x \xB0\xA1", "/opt/\xE5\x8C\xBA"));
  const std::string report = LnkInfo(file);
  EXPECT_EQ(LnkInfoValue(report, "Local path"), "/opt/quwei/quwei") << report;
  EXPECT_EQ(LnkInfoValue(report, "Description"), "\xE5\x8C\xBA\xE4\xBD\x8D\xE7\xA0\x81") << report;
  EXPECT_EQ(LnkInfoValue(report, "Working directory"), "/opt/\xE5\x8C\xBA") << report;
  EXPECT_EQ(LnkInfoValue(report, "Command line arguments"), "-x \xE5\x95\x8A") << report;
}

TEST_F(PosixShortcut, WritesTheTargetAndShowCommandFive) {
  const fs::path file = dir_ / "MorvaneVer1.0.lnk";
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/quwei/quwei"));
  const auto link = ReadShellLink(ReadFile(file));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->clsid, test::kShellLinkClsidBytes);
  EXPECT_EQ(link->showCommand, 5u);
  EXPECT_EQ(link->linkFlags, 0x82u);  // HasLinkInfo, IsUnicode: no strings, no ID list
  EXPECT_EQ(link->localBasePath, "/opt/quwei/quwei");
  EXPECT_FALSE(link->localBasePathUnicode);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
}

TEST_F(PosixShortcut, ConvertsTheTextsForWindowsReaders) {
  struct Case {
    const char* what;
    std::string target;
    std::string ansi;  // code page 936
    std::u16string unicode;
  };
  const Case cases[] = {
      {"GBK characters", "/opt/\xE5\x8C\xBA\xE4\xBD\x8D/quwei", "/opt/\xC7\xF8\xCE\xBB/quwei",
       u"/opt/区位/quwei"},
      {"a character outside code page 936", "/opt/\xF0\x9F\x98\x80/q", "/opt/?/q",
       u"/opt/\U0001F600/q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "a.lnk";
    ASSERT_TRUE(WriteShortcutFile(file.string(), c.target));
    const auto link = ReadShellLink(ReadFile(file));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->localBasePath, c.ansi);
    EXPECT_EQ(link->localBasePathUnicode, c.unicode);
  }

  // Description and arguments are GBK text; the working directory is a native path.
  const fs::path file = dir_ / "b.lnk";
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/quwei/quwei", "\xC7\xF8\xCE\xBB\xC2\xEB",
                                "-x \xB0\xA1", "/opt/\xE5\x8C\xBA"));
  const auto link = ReadShellLink(ReadFile(file));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, u"区位码");
  EXPECT_EQ(link->arguments, u"-x 啊");
  EXPECT_EQ(link->workingDir, u"/opt/区");
}

TEST_F(PosixShortcut, AnInvalidNativePathWritesNothing) {
  const fs::path file = dir_ / "a.lnk";
  EXPECT_FALSE(WriteShortcutFile(file.string(), "/opt/\xC7\xF8/quwei"));  // GBK, not UTF-8
  EXPECT_FALSE(WriteShortcutFile(file.string(), "/opt/quwei", {}, {}, "/\xFF"));
  EXPECT_TRUE(Names(dir_).empty());
}

TEST_F(PosixShortcut, WritingAgainReplacesTheFile) {
  const fs::path file = dir_ / "MorvaneVer1.0.lnk";
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/old/quwei"));
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/new/quwei"));
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
  const auto link = ReadShellLink(ReadFile(file));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->localBasePath, "/opt/new/quwei");
}

TEST_F(PosixShortcut, ANameWithoutADotGetsLnk) {
  ASSERT_TRUE(WriteShortcutFile((dir_ / "quwei").string(), "/opt/quwei/quwei"));
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"quwei.lnk"});
}

// A write that fails half-way (here: the file-size limit cuts it off) leaves the old shortcut as
// it was and no temporary file behind.
TEST_F(PosixShortcut, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path file = dir_ / "MorvaneVer1.0.lnk";
  ASSERT_TRUE(WriteShortcutFile(file.string(), "/opt/quwei/quwei"));
  const std::string before = ReadFile(file);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteShortcutFile(file.string(), "/opt/other/quwei", std::string(1000, 'd'));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
}

TEST_F(PosixShortcut, AFolderThatCannotBeWrittenGetsNothing) {
  ASSERT_TRUE(std::ofstream(dir_ / "plain-file").good());
  EXPECT_FALSE(WriteShortcutFile((dir_ / "missing" / "a.lnk").string(), "/opt/q"));
  EXPECT_FALSE(WriteShortcutFile((dir_ / "plain-file" / "a.lnk").string(), "/opt/q"));
  fs::create_directory(dir_ / "a-folder.lnk");
  EXPECT_FALSE(WriteShortcutFile((dir_ / "a-folder.lnk").string(), "/opt/q"));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"a-folder.lnk", "plain-file"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder.lnk"));
  // /proc takes no new files, not even from root.
  EXPECT_FALSE(WriteShortcutFile("/proc/MorvaneVer1.0.lnk", "/opt/q"));
  EXPECT_FALSE(fs::exists("/proc/MorvaneVer1.0.lnk"));
}

TEST_F(PosixShortcut, AReadOnlyFolderGetsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directory(dir_ / "ro");
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(WriteShortcutFile((dir_ / "ro" / "MorvaneVer1.0.lnk").string(), "/opt/q"));
  fs::permissions(dir_ / "ro", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir_ / "ro"));
}

TEST_F(PosixShortcut, CreateShortcutWritesBesideTheProgramInTheCurrentDirectory) {
  struct Case {
    std::string directory, name, target;
  };
  const Case cases[] = {{"/opt/quwei", "quwei", "/opt/quwei/quwei"}, {"", "quwei", "/quwei"}};
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  for (const Case& c : cases) {
    CreateShortcut(c.directory, c.name);
    const auto link = ReadShellLink(ReadFile(dir_ / "MorvaneVer1.0.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->localBasePath, c.target);
    EXPECT_EQ(link->showCommand, 5u);
  }
  fs::current_path(before);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
}

}  // namespace
}  // namespace quwei
