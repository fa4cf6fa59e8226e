// The shortcut through the real shell-link service (under Wine in our runs), loaded back by that
// same service.
#include <objbase.h>
#include <ole2.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "encoding/codepage.h"
#include "os/wide_path_win32.h"
#include "shell/lnk_reader.h"
#include "shell/shortcut.h"

namespace quwei::shell {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 in the program; std::filesystem takes them as UTF-16, never in the ANSI code
// page.
fs::path FsPath(const std::string& utf8) {
  return fs::path(os::WidePath(utf8));
}

// A file that cannot be opened gives an empty string, which StoredShowCommand turns into a value
// no test expects.
std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names come back in UTF-8 and sorted, since the directory iterator promises no order; that way
// they compare directly with a literal list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(dir))) {
    names.push_back(os::Utf8FromWide(entry.path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
std::u16string Utf16(const std::wstring& wide) {
  return {wide.begin(), wide.end()};
}

std::string Gbk(const std::wstring& wide) {
  return encoding::GbkFromUtf16(Utf16(wide));
}

// What IShellLinkW::Load makes of a file: the paths in UTF-8, description and arguments in GBK.
struct Loaded {
  // Starts as a failure, so the early returns in LoadLink, taken before Load is called, are not
  // mistaken for an empty link that loaded.
  HRESULT load = E_FAIL;
  std::string path, description, arguments, workingDirectory;
  std::wstring widePath;
};

// Needs COM on the calling thread, which the fixture sets up for the tests' own thread. Both
// interfaces are released on every path that obtained them.
Loaded LoadLink(const std::string& file) {
  Loaded result;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return result;
  }
  IPersistFile* persist = nullptr;
  // The result is judged by the pointer, which stays null when the interface cannot be had.
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (!persist) {
    link->Release();
    return result;
  }
  result.load = persist->Load(os::WidePath(file).c_str(), STGM_READ);
  wchar_t buffer[MAX_PATH * 2] = {};
  // SLGP_RAWPATH asks for the path as stored, with environment variables left unexpanded, so it
  // can be compared with the target that was given.
  if (SUCCEEDED(link->GetPath(buffer, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) {
    result.widePath = buffer;
    result.path = os::Utf8FromWide(buffer);
  }
  // Emptied before each getter, so one that succeeds without writing gives an empty string and not
  // the text of the getter before it.
  buffer[0] = L'\0';
  if (SUCCEEDED(link->GetDescription(buffer, MAX_PATH * 2))) result.description = Gbk(buffer);
  buffer[0] = L'\0';
  if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH * 2))) result.arguments = Gbk(buffer);
  buffer[0] = L'\0';
  if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH * 2))) {
    result.workingDirectory = os::Utf8FromWide(buffer);
  }
  persist->Release();
  link->Release();
  return result;
}

// ShellLinkHeader.ShowCommand, read from the file itself: Wine's Load does not hand it back.
std::uint32_t StoredShowCommand(const std::string& file) {
  const std::string bytes = ReadFile(file);
  // The field takes bytes 0x3C to 0x3F, so at least 0x40 bytes are needed. A shorter or missing
  // file gives 0xFFFFFFFF, which cannot be confused with the expected 5.
  if (bytes.size() < 0x40) return 0xFFFFFFFF;
  std::uint32_t value = 0;
  // Stored with the low byte first, so it is put together from the last byte down: 05 00 00 00
  // gives 0, 0, 0 and then 5. The cast keeps bytes above 0x7F from being sign-extended.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[0x3C + i]);
  return value;
}

// The running test program serves as a target that surely exists.
std::string ModulePath() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return os::Utf8FromWide(buffer);
}

class Win32Shortcut : public ::testing::Test {
 protected:
  // COM is initialized per thread, so this covers the thread that runs the tests but not those
  // that two tests start themselves.
  static void SetUpTestSuite() { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  static void TearDownTestSuite() { OleUninitialize(); }

  void SetUp() override {
    wchar_t base[MAX_PATH] = {};
    // The path returned ends in a backslash, so the folder name is appended without a separator.
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    // A name no ANSI code page holds whole: Korean, an emoji and Hanzi.
    dir_ = os::Utf8FromWide(base) + "quwei-shell-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xF0\x9F\x99\x82 \xE5\xB7\xA5\xE5\x85\xB7";
    std::error_code ignored;
    // Process ids are reused, so a folder from an earlier run may have the same name;
    // CreateDirectoryW would fail on it.
    fs::remove_all(FsPath(dir_), ignored);
    ASSERT_TRUE(CreateDirectoryW(os::WidePath(dir_).c_str(), nullptr));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(FsPath(dir_), ignored);
  }
  std::string In(const std::string& name) const { return dir_ + "\\" + name; }

  std::string dir_;
};

TEST_F(Win32Shortcut, SavedLinkLoadsBackWithTargetAndShowCommandFive) {
  const std::string target = ModulePath();
  const std::string file = In("MorvaneVer1.0.lnk");
  // The target is a real file and the folder's name is outside any single ANSI code page, so this
  // also shows that the link's own path is handled as Unicode.
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file), {.target = lookup::Utf8PathView(target)}),
            lookup::FailureReason::kNone);
  const Loaded loaded = LoadLink(file);
  ASSERT_TRUE(SUCCEEDED(loaded.load));
  EXPECT_EQ(loaded.path, target);
  EXPECT_EQ(loaded.description, "");
  EXPECT_EQ(loaded.arguments, "");
  EXPECT_EQ(loaded.workingDirectory, "");
  EXPECT_EQ(StoredShowCommand(file), 5u);
  const auto link = test::ReadShellLink(ReadFile(file));
  ASSERT_TRUE(link);
  // The mask is 0x04 + 0x10 + 0x20 + 0x40. The flags tell a string that is absent from one stored
  // empty, which the getters above cannot.
  EXPECT_EQ(link->linkFlags & 0x74u, 0u);  // no name, working directory, arguments or icon
}

TEST_F(Win32Shortcut, WritingTwiceLeavesOneFileWithTheSecondTarget) {
  const std::string file = In("MorvaneVer1.0.lnk");
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file),
                             {.target = lookup::Utf8PathView("C:\\old\\zone.exe")}),
            lookup::FailureReason::kNone);
  ASSERT_EQ(
      SaveShortcutFile(lookup::Utf8PathView(file), {.target = lookup::Utf8PathView(ModulePath())}),
      lookup::FailureReason::kNone);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
  // Loading the link shows that the second target is in the file; the listing above shows that it
  // went into the same file.
  EXPECT_EQ(LoadLink(file).path, ModulePath());
}

TEST_F(Win32Shortcut, ANameWithoutADotGetsLnk) {
  // "quwei" has no dot, so the platform's extension is added to it.
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(In("quwei")),
                             {.target = lookup::Utf8PathView(ModulePath())}),
            lookup::FailureReason::kNone);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"quwei.lnk"});
}

TEST_F(Win32Shortcut, AFolderThatCannotBeWrittenGetsNothing) {
  ASSERT_TRUE(std::ofstream(FsPath(In("plain-file"))).good());
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView(In("missing\\a.lnk")),
                             {.target = lookup::Utf8PathView(ModulePath())}),
            lookup::FailureReason::kNone);
  // The parent exists but is a regular file, so no link can be created below it.
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView(In("plain-file\\a.lnk")),
                             {.target = lookup::Utf8PathView(ModulePath())}),
            lookup::FailureReason::kNone);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"plain-file"});
  // Under Wine, Z:\proc is Linux's /proc, which takes no new files even from root.
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView("Z:\\proc\\MorvaneVer1.0.lnk"),
                             {.target = lookup::Utf8PathView(ModulePath())}),
            lookup::FailureReason::kNone);
}

// Why it was not written, as the shell-link service reports it.
TEST_F(Win32Shortcut, AFailedWriteSaysWhy) {
  ASSERT_TRUE(std::ofstream(FsPath(In("plain-file"))).good());
  EXPECT_EQ(SaveShortcutFile(lookup::Utf8PathView(In("missing\\a.lnk")),
                             {.target = lookup::Utf8PathView(ModulePath())}),
            lookup::FailureReason::kFolderMissing);
  bool withoutCom = true;
  // A new thread has not initialized COM, so the shell-link object cannot be had there. The folder
  // is fine, so the reason must be the general kFailed and not one that blames the folder. The
  // join comes before the result is read.
  std::thread([&] {
    withoutCom = SaveShortcutFile(lookup::Utf8PathView(In("a.lnk")),
                                  {.target = lookup::Utf8PathView(ModulePath())}) ==
                 lookup::FailureReason::kFailed;
  }).join();
  EXPECT_TRUE(withoutCom) << "no shell-link service: a failure of its own";
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"plain-file"});
}

TEST_F(Win32Shortcut, WithoutComOnTheThreadNothingIsWritten) {
  // Starts as true, so the test can pass only if the call really ran and reported a failure.
  bool written = true;
  std::thread([&] {
    written = SaveShortcutFile(lookup::Utf8PathView(In("a.lnk")),
                               {.target = lookup::Utf8PathView(ModulePath())}) ==
              lookup::FailureReason::kNone;
  }).join();
  EXPECT_FALSE(written);
  EXPECT_TRUE(Names(dir_).empty());
}

TEST_F(Win32Shortcut, CreateShortcutWritesIntoTheCurrentDirectory) {
  const std::string target = ModulePath();
  // Splits the path at its last backslash; CreateShortcut joins the two parts again, so the link
  // must hold exactly the original path.
  const std::size_t cut = target.rfind('\\');
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(os::WidePath(dir_).c_str()));
  CreateShortcut(lookup::Utf8PathView(target.substr(0, cut)),
                 lookup::Utf8PathView(target.substr(cut + 1)));
  // Loaded right away, because the next call writes to the same default file name and replaces
  // this link.
  const Loaded own = LoadLink(In("MorvaneVer1.0.lnk"));
  // "C:" has no trailing backslash; the join adds the single one of "C:\zone.exe".
  CreateShortcut(lookup::Utf8PathView("C:"),
                 lookup::Utf8PathView("zone.exe"));  // the program in the root of a drive
  const Loaded root = LoadLink(In("MorvaneVer1.0.lnk"));
  // Left before the checks and before TearDown: Windows does not remove a folder that is a
  // process's current directory.
  SetCurrentDirectoryW(before);
  EXPECT_EQ(own.path, target);
  EXPECT_EQ(root.path, "C:\\zone.exe");
  EXPECT_EQ(StoredShowCommand(In("MorvaneVer1.0.lnk")), 5u);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.lnk"});
}

}  // namespace
}  // namespace quwei::shell
