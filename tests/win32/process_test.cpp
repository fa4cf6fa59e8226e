// quwei.exe itself, started as its own process under Wine and driven from outside as a user
// would: its window found by caption, keys typed, buttons clicked, its boxes read, its end and
// its exit code checked. QUWEI_EXE names the built program; QUWEI_TEST_DRIVE, when set, is a
// drive letter that maps to an empty folder of its own (run-gui-test.sh sets both).
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "ui/texts.h"
#include "win32/gui_driver.h"

namespace quwei::win32test {
namespace {

constexpr char kA1A2Result[] = "\xB0\xA1(1601) \xB0\xA2(1602) ";
constexpr std::string_view kMainCaption = "MorvaneVer1.0";

// The main window's controls in its z-order, from the top.
enum MainChild {
  kAboutButton = 0,
  kShortcutButton = 1,
  kExitButton = 3,
  kViewButton = 4,
  kSaveButton = 5,
  kResultsBox = 8,
  kQueryButton = 9,
  kInputBox = 10,
};

// Paths are UTF-16 here and every file call is a W one, so that the tests name the same files on
// every system code page.
std::wstring Env(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
  return n > 0 && n < std::size(value) ? std::wstring(value, n) : std::wstring();
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::wstring& path) {
  std::string bytes;
  const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(f);
  return bytes;
}

// What 保存 leaves in a new history file after `saves` saves of `results` (GBK): the GBK blocks
// where the system's code page is 936, else a UTF-8 byte-order mark and the blocks in UTF-8
// (converted here by Windows itself).
std::string HistoryAfterSaves(std::string_view results, int saves = 1) {
  std::string block = std::string(results) + "\r\n\r\n";
  std::string history;
  if (GetACP() != 936) {
    std::wstring wide(block.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(936, 0, block.data(), static_cast<int>(block.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    block.assign(wide.size() * 3, '\0');
    block.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), block.data(),
                            static_cast<int>(block.size()), nullptr, nullptr)));
    history = "\xEF\xBB\xBF";
  }
  for (int i = 0; i < saves; ++i) history += block;
  return history;
}

// Whether the system's ANSI code page holds every character of `text`.
bool HeldByAnsiCodePage(const std::wstring& text) {
  BOOL lost = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lost);
  return !lost;
}

// The target path of a shortcut file, read back through the shell-link service.
std::wstring ShortcutTarget(const std::wstring& lnk) {
  std::wstring target;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(lnk.c_str(), STGM_READ))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0))) target = path;
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return target;
}

// One run of the program.
class Program {
 public:
  // Starts `exe` with `arguments` after its name, in `directory` (empty: this process's),
  // with `environment` added to this process's environment.
  Program(const std::wstring& exe, const std::wstring& arguments = L"",
          const std::wstring& directory = L"", const std::vector<std::wstring>& environment = {}) {
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::wstring block;
    for (const std::wstring& e : environment) block += e + L'\0';
    if (!environment.empty()) {
      wchar_t* own = GetEnvironmentStringsW();
      for (const wchar_t* p = own; *p; p += std::wcslen(p) + 1) block += std::wstring(p) + L'\0';
      FreeEnvironmentStringsW(own);
      block += L'\0';
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ =
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : block.data(),
                       directory.empty() ? nullptr : directory.c_str(), &si, &pi_);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool Started() const { return started_; }
  DWORD Id() const { return pi_.dwProcessId; }

  // The main window once it is shown, or null.
  HWND WaitForMainWindow() {
    WaitFor(
        [&] {
          main_ = FindTopLevel(pi_.dwProcessId, ui::win32::kTopLevelClass, kMainCaption);
          return main_ != nullptr;
        },
        20000ms);
    return main_;
  }
  HWND Child(MainChild which) const { return ChildrenTopToBottom(main_)[which]; }

  // The exit code once the process has ended, or STILL_ACTIVE.
  DWORD WaitForExit(std::chrono::milliseconds timeout = 10000ms) {
    WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(timeout.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION pi_{};
  HWND main_ = nullptr;
};

class QuweiExe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY: the program needs an X server";
    exe_ = Env(L"QUWEI_EXE");
    if (exe_.empty()) GTEST_SKIP() << "QUWEI_EXE does not name the program";
    if (exe_[0] == L'/') {
      char unix[1024] = {};  // Wine takes the Linux path in UTF-8
      WideCharToMultiByte(CP_UTF8, 0, exe_.c_str(), -1, unix, sizeof unix, nullptr, nullptr);
      exe_ = DosPathOf(unix);
    }
    ASSERT_TRUE(FileExists(exe_));
  }
  // A fresh folder of its own in the test's scratch folder, with `name` as its last part.
  std::wstring MakeFolder(const std::wstring& name) {
    std::wstring folder = scratch_.path().wstring() + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
  }
  std::wstring exe_;
  quwei::testing::ScratchFolder scratch_{"quwei-win32"};
};

bool FocusIs(HWND h) {
  return FocusOfThreadOf(h) == h;
}

// Clicks `button` until `effect` shows; a click lost at the X layer is repeated.
bool ClickFor(HWND button, const std::function<bool()>& effect) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::fprintf(stderr, "click repeated\n");
    Click(button);
    if (WaitFor(effect, 4000ms)) return true;
  }
  return false;
}

// Types 啊阿 into the input box and queries: the results box shows the codes.
void QueryA1A2(Program& p) {
  HWND input = p.Child(kInputBox);
  HWND results = p.Child(kResultsBox);
  ASSERT_TRUE(WaitFor([&] { return FocusIs(input); })) << "no caret in the input box";
  TypeUnicode(L"啊阿");
  ASSERT_TRUE(WaitFor([&] { return TextOf(input) == "\xB0\xA1\xB0\xA2"; })) << TextOf(input);
  ASSERT_TRUE(ClickFor(p.Child(kQueryButton), [&] { return TextOf(results) == kA1A2Result; }))
      << TextOf(results);
  EXPECT_EQ(TextOf(input), "");
}

// The box of a failed action over the program's main window: a message box captioned 错误.
HWND FailureBox(DWORD pid) {
  return FindTopLevel(pid, "#32770", ui::text::kErrorCaption);
}

// The box of a notice (no history yet): captioned 提示, with the information icon.
HWND NoticeBox(DWORD pid) {
  return FindTopLevel(pid, "#32770", ui::text::kNoticeCaption);
}

// The line the box shows (its static text that is no icon), in UTF-16.
std::wstring BoxLine(HWND box) {
  for (HWND c : ChildrenTopToBottom(box)) {
    if (_stricmp(ClassOf(c).c_str(), "Static") == 0 &&
        (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON && !WideTextOf(c).empty()) {
      return WideTextOf(c);
    }
  }
  return {};
}

struct EndCase {
  const char* what;
  const wchar_t* arguments;
  std::function<void(Program&)> end;
};

TEST_F(QuweiExe, QueriesAndEndsWithCodeZeroEveryWay) {
  const EndCase cases[] = {
      {"Esc", L"", [](Program&) { PressKey(VK_ESCAPE); }},
      {"Alt+F4, started with arguments", L"--help /x \"a b\" 12", [](Program&) { PressAltF4(); }},
      {"the close box", L"",
       [](Program& p) {
         POINT pt;
         ASSERT_TRUE(CloseBoxPoint(p.WaitForMainWindow(), &pt));
         ClickAt(pt);
       }},
      {"the exit button, at once and without a question", L"",
       [](Program& p) { Click(p.Child(kExitButton)); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = MakeFolder(L"end" + std::to_wstring(&c - cases));
    Program p(exe_, c.arguments, folder);
    ASSERT_TRUE(p.Started());
    HWND w = p.WaitForMainWindow();
    ASSERT_NE(w, nullptr) << "no main window";
    ExpectCentredWithOuterSize(w, 587, 441);
    ASSERT_EQ(ChildrenTopToBottom(w).size(), 11u);
    QueryA1A2(p);
    c.end(p);
    EXPECT_EQ(p.WaitForExit(), 0u);
  }
}

TEST_F(QuweiExe, TwoCopiesRunSideBySide) {
  Program first(exe_);
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  Program second(exe_);
  HWND w2 = second.WaitForMainWindow();
  ASSERT_NE(w2, nullptr) << "the second copy showed no window";
  EXPECT_NE(w2, first.WaitForMainWindow());
  // The second copy is the active one; it works while the first waits behind it.
  QueryA1A2(second);
  EXPECT_EQ(TextOf(first.Child(kResultsBox)), "");
  PressKey(VK_ESCAPE);
  EXPECT_EQ(second.WaitForExit(), 0u);
  EXPECT_EQ(first.WaitForExit(0ms), static_cast<DWORD>(STILL_ACTIVE));
  PostMessageW(first.WaitForMainWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(), 0u);
}

// Copies the program to `path` in `folder` (which ends in a backslash), starts it with its working
// directory elsewhere and an own current folder remembered for its drive, presses 创建快捷方式 and
// 保存, and ends it.
void CreateShortcutAndSave(const std::wstring& exe, const std::wstring& folder,
                           const std::wstring& path,
                           const std::vector<std::wstring>& environment = {}) {
  ASSERT_TRUE(CopyFileW(exe.c_str(), path.c_str(), FALSE));
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  Program p(path, L"", windows, environment);
  ASSERT_TRUE(p.Started());
  ASSERT_NE(p.WaitForMainWindow(), nullptr);
  QueryA1A2(p);
  ASSERT_TRUE(ClickFor(p.Child(kShortcutButton), [&] {
    return FileExists(folder + L"MorvaneVer1.0.lnk");
  })) << "no shortcut";
  ASSERT_TRUE(ClickFor(p.Child(kSaveButton), [&] { return FileExists(folder + L"allbak.txt"); }));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(p.WaitForExit(), 0u);
}

TEST_F(QuweiExe, WorksFromFoldersNamedInAnyScript) {
  struct Case {
    const char* what;
    const wchar_t* folder;
    const wchar_t* exe;
  };
  const Case cases[] = {
      // 乗 is 0x81 0x5C in code page 936: its second byte is the backslash's. In the
      // executable's own name it is the last such byte of the path, where a cut could go wrong.
      {"a trail byte 5C in the folder", L"乗车", L"quwei.exe"},
      {"a trail byte 5C in the file name", L"乗车", L"quwei乗.exe"},
      // No ANSI code page holds this name: only the W calls reach it.
      {"Korean, an emoji and Hanzi", L"한국어 🙂 工具", L"quwei.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = MakeFolder(c.folder) + L"\\";
    DeleteFileW((folder + L"MorvaneVer1.0.lnk").c_str());
    DeleteFileW((folder + L"allbak.txt").c_str());
    CreateShortcutAndSave(exe_, folder, folder + c.exe);
    EXPECT_EQ(ReadFile(folder + L"allbak.txt"), HistoryAfterSaves(kA1A2Result));
    // Wine's shell-link service (8.0) stores the target in the ANSI code page alone, which
    // Windows' does not: a name that code page cannot hold comes back as "?" under Wine.
    if (HeldByAnsiCodePage(folder + c.exe)) {
      EXPECT_EQ(Gbk(ShortcutTarget(folder + L"MorvaneVer1.0.lnk")), Gbk(folder + c.exe));
    }
  }
}

TEST_F(QuweiExe, WorksFromTheRootFolderOfADrive) {
  const std::wstring letter = Env(L"QUWEI_TEST_DRIVE");
  if (letter.empty()) GTEST_SKIP() << "QUWEI_TEST_DRIVE names no drive mapped for the test";
  const std::wstring root = letter + L":\\";
  ASSERT_TRUE(FileExists(root));
  // The drive's remembered current folder (what "Q:" alone selects) is a subfolder: the
  // program must make the root current, not that folder.
  const std::wstring sub = root + L"sub";
  CreateDirectoryW(sub.c_str(), nullptr);
  DeleteFileW((root + L"MorvaneVer1.0.lnk").c_str());
  CreateShortcutAndSave(exe_, root, root + L"quwei.exe", {L"=" + letter + L":=" + sub});
  EXPECT_FALSE(FileExists(sub + L"\\MorvaneVer1.0.lnk"));
  EXPECT_TRUE(ShortcutTarget(root + L"MorvaneVer1.0.lnk") == root + L"quwei.exe");
  EXPECT_EQ(ReadFile(root + L"allbak.txt"), HistoryAfterSaves(kA1A2Result));
}

// 查看历史 before any save says there is no history yet, in the program's box, rather than leaving
// it to the shell; two saves of one query then leave the file beside the executable holding
// exactly the two blocks.
TEST_F(QuweiExe, ViewBeforeASaveSaysThereIsNoHistoryThenSavesTwoBlocks) {
  const std::wstring folder = MakeFolder(L"history") + L"\\";
  const std::wstring history = folder + L"allbak.txt";
  DeleteFileW(history.c_str());
  const std::wstring exe = folder + L"quwei.exe";
  ASSERT_TRUE(CopyFileW(exe_.c_str(), exe.c_str(), FALSE));
  {
    Program p(exe);
    ASSERT_TRUE(p.Started());
    HWND w = p.WaitForMainWindow();
    ASSERT_NE(w, nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(ClickFor(p.Child(kViewButton), [&] { return (box = NoticeBox(p.Id())); }))
        << "no box";
    EXPECT_EQ(GetWindow(box, GW_OWNER), w);
    EXPECT_EQ(Gbk(BoxLine(box)), std::string(ui::text::kNoHistoryYet) +
                                     std::string(ui::text::kBeforePath) + Gbk(history));
    SetForegroundWindow(box);
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "Enter did not close it";
    EXPECT_EQ(VisibleWindowsOf(p.Id()), std::vector<HWND>{w});
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(w); }));
    EXPECT_FALSE(FileExists(history));
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.WaitForExit(), 0u);
  }
  Program p(exe);
  ASSERT_TRUE(p.Started());
  ASSERT_NE(p.WaitForMainWindow(), nullptr);
  QueryA1A2(p);
  const std::string once = HistoryAfterSaves(kA1A2Result, 1);
  const std::string twice = HistoryAfterSaves(kA1A2Result, 2);
  ASSERT_TRUE(
      ClickFor(p.Child(kSaveButton), [&] { return ReadFile(history).size() >= once.size(); }));
  ASSERT_TRUE(
      ClickFor(p.Child(kSaveButton), [&] { return ReadFile(history).size() >= twice.size(); }));
  EXPECT_EQ(TextOf(p.Child(kResultsBox)), kA1A2Result);  // a save changes no window
  PressKey(VK_ESCAPE);
  EXPECT_EQ(p.WaitForExit(), 0u);
  EXPECT_EQ(ReadFile(history), twice);
}

// The program's folder moved away while it runs, with the history in it: 查看历史 says the folder
// is gone, as 保存 does, and neither makes it again.
TEST_F(QuweiExe, AViewOrASaveInAFolderMovedAwaySaysTheFolderIsGone) {
  const std::wstring folder = MakeFolder(L"moving");
  const std::wstring moved = folder + L"-moved";
  RemoveDirectoryW(moved.c_str());
  const std::wstring history = folder + L"\\allbak.txt";
  ASSERT_TRUE(CopyFileW(exe_.c_str(), (folder + L"\\quwei.exe").c_str(), FALSE));
  Program p(folder + L"\\quwei.exe");
  ASSERT_TRUE(p.Started());
  HWND w = p.WaitForMainWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ClickFor(p.Child(kSaveButton), [&] { return FileExists(history); }));
  // The history is there before the save has ended (its journal goes after it): a message
  // answered by the window's thread says the save is over, so that the move comes after it.
  DWORD_PTR answered = 0;
  ASSERT_NE(SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answered), 0);
  // Windows moves no folder a program runs from, and Wine, its cwd held, neither: it is moved
  // as a Linux user moves it, by mv (Wine starts a Linux program given by its path on Z:).
  if (!MoveFileExW(folder.c_str(), moved.c_str(), 0)) {
    char unixFrom[1024] = {}, unixTo[1024] = {};
    const auto unixPath = [](const std::wstring& path, char* out) {
      using Convert = char*(CDECL*)(const wchar_t*);
      const auto convert = reinterpret_cast<Convert>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
      if (!convert) return;
      if (char* got = convert(path.c_str())) {
        std::snprintf(out, 1024, "%s", got);
        HeapFree(GetProcessHeap(), 0, got);
      }
    };
    unixPath(folder, unixFrom);
    unixPath(moved, unixTo);
    if (!unixFrom[0]) GTEST_SKIP() << "the folder cannot be moved while the program runs here";
    const auto utf16 = [](const char* utf8) {
      wchar_t wide[1024] = {};
      MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
      return std::wstring(wide);
    };
    std::wstring command = L"Z:\\bin\\mv \"" + utf16(unixFrom) + L"\" \"" + utf16(unixTo) + L"\"";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\mv", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi))
        << GetLastError();
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(WaitFor([&] { return FileExists(moved + L"\\allbak.txt"); }))
        << "mv " << unixFrom << " " << unixTo;
  }
  for (const auto& [button, what] : {std::pair{kViewButton, ui::text::kViewHistoryFailed},
                                     std::pair{kSaveButton, ui::text::kSaveFailed}}) {
    HWND box = nullptr;
    ASSERT_TRUE(ClickFor(p.Child(button), [&] { return (box = FailureBox(p.Id())); })) << "no box";
    EXPECT_EQ(Gbk(BoxLine(box)), std::string(what) + std::string(ui::text::kReasonSeparator) +
                                     std::string(ui::text::kFolderMissingReason) +
                                     std::string(ui::text::kBeforePath) + Gbk(history));
    SetForegroundWindow(box);
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "Enter did not close it";
  }
  PressKey(VK_ESCAPE);
  EXPECT_EQ(p.WaitForExit(), 0u);
  EXPECT_FALSE(FileExists(history)) << "the moved folder was made again";
  EXPECT_TRUE(FileExists(moved + L"\\allbak.txt"));
}

void WriteWholeFile(const std::wstring& path, std::string_view bytes) {
  const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// Fills the disk of `folder` to its last byte.
void FillUp(const std::wstring& folder) {
  const HANDLE f = CreateFileW((folder + L"filler").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
  const std::string block(4096, 'x');
  DWORD written = 0;
  while (WriteFile(f, block.data(), 4096, &written, nullptr) && written == 4096) {
  }
  for (DWORD size = 2048; size > 0; size /= 2) {
    while (WriteFile(f, block.data(), size, &written, nullptr) && written == size) {
    }
  }
  CloseHandle(f);
}

// A 保存 that cannot be done shows a box owned by the main window and modal to it: the caption
// 错误, one line saying that the save failed and naming the file. Enter closes it, and the
// program goes on: 保存 again shows it again, Esc closes that one and then ends the program with
// 0. The history is byte for byte as it was; the read-only folder takes no shortcut either, and
// says so. QUWEI_SCREENSHOT_PAUSE (seconds) keeps each box up that long, for a picture of it.
TEST_F(QuweiExe, ASaveThatFailsShowsTheBoxAndKeepsTheHistory) {
  struct Case {
    const char* what;
    std::wstring folder;  // ends in a backslash
    // Each given the history's path.
    std::function<void(const std::wstring&)> before, after;
    std::string_view reason;  // what the box says is why
    bool prepared = false;    // the program and its history are there already
  };
  // Folders of this machine's file system that run-gui-test.sh prepares as root.
  const auto prepared = [](const wchar_t* variable) -> std::wstring {
    const std::wstring path = Env(variable);
    if (path.empty()) {
      std::fprintf(stderr, "%ls is not set: that case is not tried\n", variable);
      return {};
    }
    char unix[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, unix, sizeof unix, nullptr, nullptr);
    return DosPathOf(unix) + L"\\";
  };
  std::vector<Case> cases;
  HANDLE held = INVALID_HANDLE_VALUE;
  cases.push_back({"allbak.txt held open without sharing", MakeFolder(L"held") + L"\\",
                   [&](const std::wstring& h) {
                     held = CreateFileW(h.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
                   },
                   [&](const std::wstring&) { CloseHandle(held); }, ui::text::kLockedReason});
  // Wine run as root writes a file with the read-only attribute all the same: the folder is on a
  // read-only mount instead, with the program and a history in it.
  if (const std::wstring folder = prepared(L"QUWEI_TEST_READ_ONLY_FOLDER"); !folder.empty()) {
    cases.push_back({"a read-only folder", folder, [](const std::wstring&) {},
                     [](const std::wstring&) {}, ui::text::kReadOnlyReason, true});
  }
  if (const std::wstring folder = prepared(L"QUWEI_TEST_SMALL_DISK"); !folder.empty()) {
    cases.push_back({"a full disk", folder,
                     [](const std::wstring& h) { FillUp(h.substr(0, h.rfind(L'\\') + 1)); },
                     [](const std::wstring&) {}, ui::text::kDiskRoomNeeded});
  }
  std::string written = "\xEF\xBB\xBF";
  for (int i = 0; i < 300; ++i) written += "\xE5\x95\x8A(1601) \r\n\r\n";
  const std::wstring pause = Env(L"QUWEI_SCREENSHOT_PAUSE");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring history = c.folder + L"allbak.txt";
    const std::wstring exe = c.folder + L"quwei.exe";
    if (!c.prepared) {
      ASSERT_TRUE(CopyFileW(exe_.c_str(), exe.c_str(), FALSE));
      WriteWholeFile(history, written);
    }
    const std::string old = ReadFile(history);
    ASSERT_FALSE(old.empty());
    c.before(history);
    {
      Program p(exe);
      ASSERT_TRUE(p.Started());
      HWND main = p.WaitForMainWindow();
      ASSERT_NE(main, nullptr);
      QueryA1A2(p);
      HWND box = nullptr;
      ASSERT_TRUE(ClickFor(p.Child(kSaveButton), [&] { return (box = FailureBox(p.Id())); }))
          << "no box; the history has " << ReadFile(history).size() << " bytes, was " << old.size();
      EXPECT_EQ(GetWindow(box, GW_OWNER), main);
      EXPECT_FALSE(IsWindowEnabled(main)) << "the box is modal to the main window";
      // A full disk whose room the save could know says how much it needs and has.
      const std::string line = Gbk(BoxLine(box));
      const std::string failed =
          std::string(ui::text::kSaveFailed) + std::string(ui::text::kReasonSeparator);
      const std::string end = std::string(ui::text::kBeforePath) + Gbk(history);
      if (c.reason == ui::text::kDiskRoomNeeded) {
        EXPECT_TRUE(line.starts_with(failed + std::string(c.reason)) && line.ends_with(end) &&
                    line.find(ui::text::kDiskRoomFree) != std::string::npos)
            << line;
      } else {
        EXPECT_EQ(line, failed + std::string(c.reason) + end);
      }
      if (!pause.empty()) Sleep(1000 * std::stoi(pause));

      SetForegroundWindow(box);
      PressKey(VK_RETURN);
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "Enter did not close it";
      EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(main); }));
      EXPECT_EQ(TextOf(p.Child(kResultsBox)), kA1A2Result);
      ASSERT_TRUE(ClickFor(p.Child(kSaveButton), [&] { return (box = FailureBox(p.Id())); }))
          << "no second box";
      SetForegroundWindow(box);
      PressKey(VK_ESCAPE);
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "Esc did not close it";
      ASSERT_TRUE(WaitFor([&] { return FocusIs(p.Child(kSaveButton)); }))
          << "the focus did not come back";
      if (c.prepared) {
        // The read-only folder takes no shortcut either, and says so.
        ASSERT_TRUE(ClickFor(p.Child(kShortcutButton), [&] { return (box = FailureBox(p.Id())); }))
            << "no box for the shortcut";
        EXPECT_EQ(Gbk(BoxLine(box)),
                  std::string(ui::text::kShortcutFailed) + std::string(ui::text::kReasonSeparator) +
                      std::string(ui::text::kFolderNotWritableReason) +
                      std::string(ui::text::kBeforePath) + Gbk(c.folder + L"MorvaneVer1.0.lnk"));
        SetForegroundWindow(box);
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "Enter did not close it";
        ASSERT_TRUE(WaitFor([&] { return FocusIs(p.Child(kShortcutButton)); }));
      }
      PressKey(VK_ESCAPE);
      EXPECT_EQ(p.WaitForExit(), 0u);
    }
    c.after(history);
    EXPECT_EQ(ReadFile(history), old);
  }
}

}  // namespace
}  // namespace quwei::win32test
