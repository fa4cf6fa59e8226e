// The windows as a screen reader reads them through MSAA: AccessibleObjectFromWindow on each
// control (and on the About window), from another thread than the windows' own, and on the
// controls of quwei.exe from this process, as a screen reader reads them.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "win32/app_session.h"

namespace quwei::win32test {
namespace {

// Ours, not the import library's: with -static, the IID_IAccessible of MinGW's liboleacc.a came
// out as a garbage GUID, and every call gave E_NOINTERFACE.
constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Reading {
  HRESULT hr = E_FAIL;
  std::wstring name;
  std::wstring value;
  long role = 0;
  long state = 0;
};

std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Reading& r) {
  return out << "hr=" << std::hex << r.hr << std::dec << " name=\"" << Utf8(r.name)
             << "\" role=" << r.role << " state=" << std::hex << r.state << std::dec;
}

// What MSAA reads for the client object of `hwnd`.
Reading Read(HWND hwnd) {
  Reading r;
  IAccessible* accessible = nullptr;
  r.hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible,
                                    reinterpret_cast<void**>(&accessible));
  if (FAILED(r.hr) || !accessible) return r;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name) {
    r.name.assign(name, SysStringLen(name));
    SysFreeString(name);
  }
  BSTR text = nullptr;
  if (accessible->get_accValue(self, &text) == S_OK && text) {
    r.value.assign(text, SysStringLen(text));
    SysFreeString(text);
  }
  VARIANT value;
  VariantInit(&value);
  if (SUCCEEDED(accessible->get_accRole(self, &value)) && value.vt == VT_I4) r.role = value.lVal;
  VariantClear(&value);
  if (SUCCEEDED(accessible->get_accState(self, &value)) && value.vt == VT_I4) r.state = value.lVal;
  VariantClear(&value);
  accessible->Release();
  return r;
}

// COM for the reading thread, as a screen reader has it.
struct ComForThisThread {
  ComForThisThread() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComForThisThread() { CoUninitialize(); }
};

struct Expected {
  const char* control;  // form name
  const wchar_t* name;
  long role;
  bool focusable;
  bool readOnly;
};

class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the window tests need an X server";
  }
  AppSession session;
};

void ExpectReads(HWND hwnd, const Expected& e) {
  SCOPED_TRACE(e.control);
  const Reading r = Read(hwnd);
  std::cout << e.control << ": " << r << "\n";
  EXPECT_EQ(r.hr, S_OK) << r;
  EXPECT_EQ(r.name, e.name) << r;
  EXPECT_EQ(r.role, e.role) << r;
  EXPECT_EQ((r.state & STATE_SYSTEM_FOCUSABLE) != 0, e.focusable) << r;
  EXPECT_EQ((r.state & STATE_SYSTEM_READONLY) != 0, e.readOnly) << r;
}

TEST_F(Accessibility, EveryControlReadsItsNameRoleAndState) {
  EXPECT_EQ(session.Run([](AppSession& s) {
    ComForThisThread com;
    const Expected main[] = {
        {"编辑框1", L"输入汉字", ROLE_SYSTEM_TEXT, true, false},
        {"编辑框3", L"汉字区位码", ROLE_SYSTEM_TEXT, true, true},
        {"标签2", L"输入汉字：", ROLE_SYSTEM_STATICTEXT, false, true},
        {"标签1", L"汉字区位码：", ROLE_SYSTEM_STATICTEXT, false, true},
        {"标签3", L"程序设计：Morvane  morvane@example.com", ROLE_SYSTEM_STATICTEXT, false, true},
        {"按钮1", L"查询", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮2", L"保存", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮3", L"查看历史", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮4", L"退出", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮5", L"创建快捷方式", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮6", L"关于", ROLE_SYSTEM_PUSHBUTTON, true, false},
    };
    for (const Expected& e : main) ExpectReads(s.MainControl(e.control), e);

    // The results box reads as its result, without the line breaks the box puts in where a line
    // is full.
    std::wstring result;
    for (int k = 0; k < 300; ++k) result += L"\u554A(1601) ";
    HWND results = s.MainControl("编辑框3");
    SendMessageW(results, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(result.c_str()));
    ASSERT_GT(SendMessageW(results, EM_GETLINECOUNT, 0, 0), 10);
    EXPECT_TRUE(Read(results).value == result) << Utf8(Read(results).value.substr(0, 100));

    // The About window: a dialog named by its caption, its text box and its button.
    HWND about = nullptr;
    for (int attempt = 0; attempt < 3 && !about; ++attempt) {  // a click lost at the X layer
      Click(s.MainControl("按钮6"));
      WaitFor([&] { return (about = s.About()) && IsWindowVisible(about); }, 4000ms);
    }
    ASSERT_NE(about, nullptr);
    const Reading window = Read(about);
    std::cout << "About window: " << window << "\n";
    EXPECT_EQ(window.name, L"关于：") << window;
    EXPECT_EQ(window.role, ROLE_SYSTEM_DIALOG) << window;
    ExpectReads(s.AboutControl("按钮1"),
                {"按钮1", L"关闭窗口", ROLE_SYSTEM_PUSHBUTTON, true, false});
    const Reading box = Read(s.AboutControl("编辑框1"));
    std::cout << "About 编辑框1: " << box << "\n";
    EXPECT_EQ(box.role, ROLE_SYSTEM_TEXT) << box;
    EXPECT_NE(box.state & STATE_SYSTEM_READONLY, 0) << box;
    // The main window reads as it did, the caption its name.
    EXPECT_EQ(Read(s.Main()).name, L"MorvaneVer1.0");
  }),
            0);
}

// As a screen reader reads quwei.exe, from a process of its own: every control of the main window,
// from the top of the z-order down, which is the layout's order.
TEST(AccessibilityFromAnotherProcess, MainWindowReadsEveryControlInLayoutOrder) {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the program needs an X server";
  wchar_t exe[MAX_PATH] = L"";
  if (GetEnvironmentVariableW(L"QUWEI_EXE", exe, MAX_PATH) == 0) {
    GTEST_SKIP() << "QUWEI_EXE does not name the program";
  }
  ComForThisThread com;
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  HWND main = nullptr;
  WaitFor(
      [&] {
        return (main = FindTopLevel(pi.dwProcessId, ui::win32::kTopLevelClass, kMainCaption));
      },
      20000ms);
  if (main) {
    const Expected layoutOrder[] = {
        {"按钮6", L"关于", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮5", L"创建快捷方式", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"标签3", L"程序设计：Morvane  morvane@example.com", ROLE_SYSTEM_STATICTEXT, false, true},
        {"按钮4", L"退出", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮3", L"查看历史", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"按钮2", L"保存", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"标签1", L"汉字区位码：", ROLE_SYSTEM_STATICTEXT, false, true},
        {"标签2", L"输入汉字：", ROLE_SYSTEM_STATICTEXT, false, true},
        {"编辑框3", L"汉字区位码", ROLE_SYSTEM_TEXT, true, true},
        {"按钮1", L"查询", ROLE_SYSTEM_PUSHBUTTON, true, false},
        {"编辑框1", L"输入汉字", ROLE_SYSTEM_TEXT, true, false},
    };
    const std::vector<HWND> children = ChildrenTopToBottom(main);
    EXPECT_EQ(children.size(), std::size(layoutOrder));
    for (std::size_t i = 0; i < std::min(children.size(), std::size(layoutOrder)); ++i) {
      ExpectReads(children[i], layoutOrder[i]);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
  EXPECT_NE(main, nullptr) << "quwei.exe showed no main window";
  if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
}  // namespace quwei::win32test
