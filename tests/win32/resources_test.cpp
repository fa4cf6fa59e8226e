// What Windows reads from quwei.exe without running it: the version information that Explorer's
// Properties show, and the manifest that sets the DPI awareness and the supported systems.
// QUWEI_EXE names the built program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/gui_driver.h"

namespace quwei::win32test {
namespace {

// Gives an empty string when the variable is unset, empty or too long. If the buffer is too small
// the call returns the size needed, terminator included, so n >= 1024 catches that and value is
// never read half filled. A path starting with "/" goes through DosPathOf, as the Win32 file calls
// below need a DOS path.
std::wstring Exe() {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(L"QUWEI_EXE", value, 1024);
  if (n == 0 || n >= 1024) return {};
  std::wstring exe(value, n);
  if (exe[0] == L'/') {
    char unix[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, exe.c_str(), -1, unix, sizeof unix, nullptr, nullptr);
    exe = DosPathOf(unix);
  }
  return exe;
}

class QuweiResources : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = Exe();
    // An unset variable skips the test, while a path that names no file fails it on the next line;
    // either way the test body does not run.
    if (exe_.empty()) GTEST_SKIP() << "QUWEI_EXE does not name the program";
    ASSERT_NE(GetFileAttributesW(exe_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  std::wstring exe_;
};

TEST_F(QuweiResources, VersionInformationInAChineseUnicodeBlock) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // The pointers VerQueryValueW hands out below point into this buffer, so it has to outlive them.
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, size, info.data()));

  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
  // The length is in bytes: one language and code page pair is 4, so a second translation would
  // make it 8 and fail here.
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translations[0].language, 0x0804);  // zh-CN
  EXPECT_EQ(translations[0].codePage, 1200);    // Unicode

  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major number and the low word the minor: 0x00010000 is 1 and 0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"FileDescription", L"汉字区位码查询"},
      {L"ProductName", L"MorvaneVer1.0"},
      {L"FileVersion", L"1.0.0.0"},
      {L"ProductVersion", L"1.0.0.0"},
      {L"OriginalFilename", L"quwei.exe"},
  };
  for (const auto& s : strings) {
    SCOPED_TRACE(Gbk(s.name));
    wchar_t* value = nullptr;
    // The block's name is the translation pair in hexadecimal: 0804 is the language, and 04B0 is
    // 1200, the code page checked above.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + s.name;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(Gbk(value), Gbk(s.value));
  }
}

TEST_F(QuweiResources, ManifestAsksForNothingButDpiAwarenessAndTheSupportedSystems) {
  // Mapped as data, the program runs no code and its imports are not loaded, yet its resources can
  // be found.
  const HMODULE module = LoadLibraryExW(exe_.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const HRSRC found =
      FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const HGLOBAL loaded = LoadResource(module, found);
  // The resource has no terminator to rely on, so its size is passed; the copy is made before
  // FreeLibrary unmaps the bytes.
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(module, found));
  FreeLibrary(module);

  for (const char* present : {
           "level=\"asInvoker\"",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
           ">PerMonitorV2, PerMonitor</dpiAwareness>",
           ">true/pm</dpiAware>",
       }) {
    EXPECT_NE(manifest.find(present), std::string::npos) << present;
  }
  // The classic controls of the screenshots, and text in the code page of the system.
  for (const char* absent : {"Microsoft.Windows.Common-Controls", "activeCodePage"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
}  // namespace quwei::win32test
