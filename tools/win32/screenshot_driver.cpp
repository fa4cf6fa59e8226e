// Drives quwei.exe into the states the screenshots show, for take-screenshots.sh: a query result
// in the main window, the About window over it and scrolled to its end with the End key, a long
// pasted text queried with Ctrl+Enter, then a page of 20,000 characters queried. After each it
// prints the window's outer rectangle ("main L T W H", "about L T W H", "about-end L T W H",
// "results-wrapped L T W H", "results-20000 L T W H") and waits for a line on its input.
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <string>

#include "win32/gui_driver.h"

using namespace quwei::win32test;

namespace {

void Report(const char* what, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right - r.left, r.bottom - r.top);
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::wstring exe = argv[1][0] == '/' ? DosPathOf(argv[1]) : Wide(argv[1]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return 3;
  }
  HWND main = nullptr;
  WaitFor([&] { return (main = FindTopLevel(pi.dwProcessId, "QuweiWindow", "MorvaneVer1.0")); },
          20000ms);
  if (!main) return 4;
  const std::vector<HWND> children = ChildrenTopToBottom(main);
  HWND input = children[10], results = children[8], query = children[9], about = children[0];
  WaitFor([&] { return FocusOfThreadOf(input) == input; });
  TypeUnicode(L"啊阿中文，区位码查询abc");
  WaitFor([&] { return TextOf(input).size() == 25; });
  for (int i = 0; i < 3 && TextOf(results).empty(); ++i) {
    Click(query);
    WaitFor([&] { return !TextOf(results).empty(); }, 3000ms);
  }
  // Let the caret blink off the picture: the focus on the query button shows its frame.
  Report("main", main);

  HWND box = nullptr;
  for (int i = 0; i < 3 && !box; ++i) {
    Click(about);
    WaitFor([&] { return (box = FindTopLevel(pi.dwProcessId, "QuweiWindow", Gbk(L"关于："))); },
            3000ms);
  }
  if (!box) return 5;
  Report("about", box);
  HWND aboutText = ChildrenTopToBottom(box)[1];
  PressKey(VK_END);
  WaitFor([&] { return SendMessageW(aboutText, EM_GETFIRSTVISIBLELINE, 0, 0) > 0; });
  Report("about-end", box);
  PressKey(VK_ESCAPE);
  WaitFor([&] { return IsWindowEnabled(main) != FALSE; });

  // A long text as people paste it, Latin letters, digits, spaces, an emoji and a line break
  // among the Chinese, queried from the keyboard: one result per character, wrapped at spaces.
  const std::wstring text =
      L"Hello 你好，世界！\r\nx中 \U0001F600你好 A啊 张三 李四 a中文 1601 "
      L"区位码是国家标准汉字编码中以区号和位号表示汉字的方法，每个汉字对应唯一的四位数字。";
  if (OpenClipboard(main)) {
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
      std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), text.c_str(), text.size() + 1);
      GlobalUnlock(memory);
      SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
  }
  for (int i = 0; i < 3 && FocusOfThreadOf(input) != input; ++i) {
    Click(input);
    WaitFor([&] { return FocusOfThreadOf(input) == input; }, 3000ms);
  }
  PressKey('V', false, false, /*control=*/true);
  WaitFor([&] { return TextOf(input) == Gbk(text); });
  PressKey(VK_RETURN, false, false, /*control=*/true);
  WaitFor([&] { return TextOf(input).empty(); });
  Report("results-wrapped", main);

  // A page of text: 20,000 characters of the table in turn, pasted and queried.
  std::wstring page;
  for (int zone = 16; page.size() < 20000; zone = zone == 87 ? 16 : zone + 1) {
    for (int position = 1; position <= 94 && page.size() < 20000; ++position) {
      if (zone == 55 && position >= 90) continue;  // no characters there
      const char gbk[] = {static_cast<char>(0xA0 + zone), static_cast<char>(0xA0 + position), 0};
      page += Wide(gbk);
    }
  }
  if (OpenClipboard(main)) {
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (page.size() + 1) * sizeof(wchar_t))) {
      std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), page.c_str(), page.size() + 1);
      GlobalUnlock(memory);
      SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
  }
  PressKey('V', false, false, /*control=*/true);
  WaitFor([&] { return WideTextOf(input).size() == page.size(); }, 60000ms);
  const DWORD start = GetTickCount();
  PressKey(VK_RETURN, false, false, /*control=*/true);
  WaitFor([&] { return WideTextOf(input).empty() && !WideTextOf(results).empty(); }, 120000ms);
  // Answered: a message sent to the window comes back once the query is over.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored);
  std::fprintf(stderr, "20,000 characters: %lu ms from Ctrl+Enter until the window answered\n",
               GetTickCount() - start);
  Report("results-20000", main);
  PressKey(VK_ESCAPE);
  WaitForSingleObject(pi.hProcess, 10000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
