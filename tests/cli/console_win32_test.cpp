// quwei-cli.exe where Windows differs: a console, which takes and gives UTF-16 whatever its code
// page, and file names that the ANSI code page cannot hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_cli_win32.h"
#include "encoding/codepage.h"
#include "lookup/query.h"

namespace quwei::cli::test {
namespace {

// Named so that code page 936 holds none of Korean, the emoji and the Hanzi of Extension B.
const std::string kForeignName = "한국어🙂𠀀.txt";

// Writes through the UTF-16 name: the narrow functions would go through the ANSI code page.
void WriteFileByWideName(const std::string& utf8Path, const std::string& bytes) {
  const std::u16string wide = encoding::Utf16FromUtf8(utf8Path);
  const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << utf8Path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

// The screen rows of a result line: the console shows no trailing blank.
std::string Shown(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
  return line + "\n";
}

// Wine's console is a window: without an X display it takes no output.
bool ConsoleCanWork() {
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !wine || GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

TEST(QuweiCliInAConsole, ShowsResultsAndMessagesAsCharacters) {
  if (!ConsoleCanWork()) GTEST_SKIP() << "no DISPLAY: Wine's console needs an X server";
  const std::string utf8 = TempPath("utf8.txt"), gbk = TempPath("gbk.txt");
  const std::string codes = TempPath("codes.txt");
  WriteFileBytes(utf8, "啊阿\n中文\n");
  WriteFileBytes(gbk, "\xB0\xA1\xB0\xA2");
  WriteFileBytes(codes, "1601 5448\n");
  const std::string missing = TempPath("") + "缺" + kForeignName;
  struct Case {
    const char* what;
    ConsoleCall call;
    int status;
    std::string shown;
  };
  const Case cases[] = {
      {"UTF-8 from a file", {{utf8}}, 0, "啊(1601) 阿(1602)\n中(5448) 文(4636)\n\n"},
      {"code page 936 bytes (--gbk) from a file", {{"--gbk", gbk}}, 0, "啊(1601) 阿(1602)\n"},
      {"codes back to characters, standard input a file", {{"--decode"}, {}, codes}, 0, "啊中\n\n"},
      {"an error naming a file of characters from beyond code page 936",
       {{missing}},
       2,
       "quwei-cli: " + missing + ": No such file or directory\n\n"},
      {"typed lines, a character outside the BMP among them, ended by Ctrl+Z",
       {{}, u"啊阿\r🙂啊\r\x1A\r"},
       0,
       "啊阿\n啊(1601) 阿(1602)\n🙂啊\n" +
           Shown(encoding::Utf8FromGbk(lookup::ComposeResult(encoding::GbkFromUtf8("🙂啊")))) +
           "^Z\n\n"},
      {"typed text queried as code page 936 bytes (--gbk)",
       {{"--gbk"}, u"啊阿\r\x1A\r"},
       0,
       "啊阿\n啊(1601) 阿(1602)  ^Z\n\n"},  // CR LF is one character: one space
  };
  for (const Case& c : cases) {
    const CliRun run = RunCliInConsole(c.call);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.shown) << c.what;
  }
}

TEST(QuweiCli, OpensAFileWhoseNameCodePage936CannotHold) {
  const std::string path = TempPath("") + kForeignName;  // TempPath takes ASCII names
  WriteFileByWideName(path, "啊阿\n");
  const CliRun run = RunCli({{path}, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "啊(1601) 阿(1602) \n");
  EXPECT_EQ(run.err, "");

  const CliRun missing = RunCli({{path + ".missing"}, ""});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("quwei-cli: " + path + ".missing: No such file or directory"),
            std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace quwei::cli::test
