// The built program `quwei` as a user starts and ends it, on the display of the test run: the
// exit code after Esc, Alt+F4, the close box (the window manager's close request, sent here as
// one sends it) and 退出. Skipped without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/process_posix.h"
#include "common/scratch_folder.h"
#include "history/history.h"
#include "history/history_testing.h"
#include "x11_close_request.h"
#include "x11_keymap.h"

namespace {

using namespace std::chrono_literals;
using quwei::testing::EnvironmentChanges;
using quwei::testing::Process;
using quwei::testing::SendCloseRequest;
using quwei::testing::Shell;
using quwei::testing::WaitFor;

// quwei on the display of the test run, with the sanitizers' suppressions when it is their build.
EnvironmentChanges ForQuwei(EnvironmentChanges changes) {
  changes.emplace_back("QT_QPA_PLATFORM", "xcb");
  // A sanitizer build of quwei reports the system libraries' leaks at its end, and fails; the
  // slow unwinder finds the frames that the suppressions name.
  if (!std::getenv("LSAN_OPTIONS")) {
    changes.emplace_back("LSAN_OPTIONS",
                         "suppressions=" QUWEI_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0");
  }
  return changes;
}

std::vector<std::string> CommandLine(const std::string& binary,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

class Program : public Process {
 public:
  explicit Program(const std::string& binary = QUWEI_BINARY,
                   const std::vector<std::string>& arguments = {}, EnvironmentChanges changes = {})
      : Process(CommandLine(binary, arguments), ForQuwei(std::move(changes))) {}

  // The main window's X window id, once it is mapped; 0 if it never comes.
  unsigned long MainWindow() {
    std::string id;
    WaitFor([&] {
      id = Shell("xdotool search --onlyvisible --pid " + std::to_string(Pid()) +
                 " --name '^MorvaneVer1.0$' 2>/dev/null");
      return !id.empty();
    });
    return id.empty() ? 0 : std::stoul(id);
  }

  // The exit code, once the process has ended within `limit`.
  std::optional<int> ExitCode(std::chrono::milliseconds limit = 10s) {
    return Process::ExitCode(limit);
  }

  // A window of the program on the screen other than `main`, or 0.
  unsigned long OtherWindow(unsigned long main) {
    const std::string ids =
        Shell("xdotool search --onlyvisible --pid " + std::to_string(Pid()) + " 2>/dev/null");
    std::size_t at = 0;
    while (at < ids.size()) {
      std::size_t used = 0;
      const unsigned long id = std::stoul(ids.substr(at), &used);
      if (id != main) return id;
      at = ids.find('\n', at);
      if (at == std::string::npos) break;
      ++at;
    }
    return 0;
  }
};

void Keys(unsigned long window, const char* keys) {
  const std::string w = std::to_string(window);
  Shell("xdotool windowfocus --sync " + w + " key " + keys);
}

// A click at a place in the client area of `window`, raised first so that no other window on
// the display takes the click.
void ClickAt(unsigned long window, int x, int y) {
  const std::string w = std::to_string(window);
  Shell("xdotool windowraise " + w + " mousemove --window " + w + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
}

class RealProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
      GTEST_SKIP() << "no DISPLAY: the built program needs a display (./check provides one)";
    }
    if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is missing (scripts/setup)";
    // 中, typed by its keysym, on a key of its own for the session: a slow program (the
    // sanitizers' build on a busy machine) still reads it after xdotool's stroke has ended.
    ASSERT_TRUE(quwei::testing::BindKeysym(0x1004E2D)) << "no spare keycode for 中";
  }
};

TEST_F(RealProgram, EscAltF4AndTheCloseBoxEndItWithZero) {
  struct Case {
    const char* what;
    bool (*end)(unsigned long window);
  };
  const Case cases[] = {
      {"Esc",
       [](unsigned long w) {
         Keys(w, "Escape");
         return true;
       }},
      {"Alt+F4",
       [](unsigned long w) {
         Keys(w, "alt+F4");
         return true;
       }},
      {"the close box", [](unsigned long w) { return SendCloseRequest(w); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program quwei;
    const unsigned long window = quwei.MainWindow();
    ASSERT_NE(window, 0u) << "the main window did not show";
    ASSERT_TRUE(c.end(window));
    EXPECT_EQ(quwei.ExitCode(), 0);
  }
}

TEST_F(RealProgram, ExitButtonEndsItWithZero) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  // 退出 is at 488, 352, 80 x 24. An injected click is now and then lost at the X layer, so a
  // click that shows no effect is repeated once.
  ClickAt(window, 528, 364);
  std::optional<int> code = quwei.ExitCode(5s);
  if (!code) {
    ClickAt(window, 528, 364);
    code = quwei.ExitCode();
  }
  EXPECT_EQ(code, 0);
}

TEST_F(RealProgram, MainWindowIgnoresItsCloseBoxWhileTheAboutWindowIsOpen) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Keys(window, "Tab Tab Tab Tab Tab Tab Tab space");  // to 关于, and click it
  unsigned long about = 0;
  ASSERT_TRUE(WaitFor([&] { return (about = quwei.OtherWindow(window)) != 0; }))
      << "the About window did not show";
  // Transient for the main window, not for the hidden window, which is never mapped.
  char transientFor[64];
  std::snprintf(transientFor, sizeof transientFor, "window id # 0x%lx\n", window);
  EXPECT_THAT(Shell("xprop -id " + std::to_string(about) + " WM_TRANSIENT_FOR"),
              ::testing::EndsWith(transientFor));
  ASSERT_TRUE(SendCloseRequest(window));
  EXPECT_FALSE(quwei.ExitCode(1s).has_value()) << "the disabled main window closed";
  // Nor does it take a key once it has the keyboard focus.
  Keys(window, "Escape");
  EXPECT_FALSE(quwei.ExitCode(1s).has_value()) << "the disabled main window took Esc";
  Keys(about, "Escape");
  ASSERT_TRUE(WaitFor([&] { return quwei.OtherWindow(window) == 0; }))
      << "the About window did not close";
  ASSERT_TRUE(SendCloseRequest(window));
  EXPECT_EQ(quwei.ExitCode(), 0);
}

// _MOTIF_WM_HINTS of a window: flags, functions, decorations, input mode, status.
std::vector<unsigned long> MotifHints(unsigned long window) {
  const std::string out = Shell("xprop -id " + std::to_string(window) + " _MOTIF_WM_HINTS");
  std::vector<unsigned long> values;
  for (std::size_t at = out.find(" = "); at != std::string::npos; at = out.find(", ", at + 1)) {
    values.push_back(std::stoul(out.substr(at + 2), nullptr, 0));
  }
  return values;
}

// Both windows ask the window manager for a title bar, a system menu and a close box, and for no
// minimise or maximise box, in the Motif hints that X window managers read.
TEST_F(RealProgram, BothWindowsAskForACloseBoxOnly) {
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kMove = 4, kMinimise = 8, kMaximise = 16, kClose = 32;
  constexpr unsigned long kTitle = 8, kMenu = 16, kMinimiseBox = 32, kMaximiseBox = 64;
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Keys(window, "Tab Tab Tab Tab Tab Tab Tab space");  // 关于
  unsigned long about = 0;
  ASSERT_TRUE(WaitFor([&] { return (about = quwei.OtherWindow(window)) != 0; }));
  for (const unsigned long w : {window, about}) {
    const std::vector<unsigned long> hints = MotifHints(w);
    ASSERT_EQ(hints.size(), 5u) << w;
    EXPECT_EQ(hints[0], kFunctions | kDecorations);
    EXPECT_EQ(hints[1] & (kMove | kClose | kMinimise | kMaximise), kMove | kClose);
    EXPECT_EQ(hints[2] & (kTitle | kMenu | kMinimiseBox | kMaximiseBox), kTitle | kMenu);
  }
  Keys(about, "Escape");
  ASSERT_TRUE(WaitFor([&] { return quwei.OtherWindow(window) == 0; }));
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program copied into a folder of its own and started from another working directory: what
// 保存 and 创建快捷方式 write lands beside the executable, from the keyboard alone.
TEST_F(RealProgram, SaveTwiceAndShortcutLandBesideTheExecutable) {
  namespace fs = std::filesystem;
  const quwei::testing::ScratchFolder scratch("quwei-e2e");
  const fs::path& dir = scratch.path();
  const fs::path binary = dir / "quwei";
  fs::copy_file(QUWEI_BINARY, binary);
  ASSERT_NE(fs::current_path(), dir);

  Program quwei(binary.string());
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  // "x中" in the input box (中 by its keysym), Tab to 查询 and press it: " 中(5448) ".
  Keys(window, "x U4E2D Tab space");
  // Tab past the results box to 保存, pressed twice.
  Keys(window, "Tab Tab space");
  // " 中(5448) " as the results box shows it, in UTF-8: the history's encoding on Linux.
  const std::string block = " \xE4\xB8\xAD(5448) \r\n\r\n";
  EXPECT_TRUE(WaitFor([&] { return FileBytes(dir / "allbak.txt").size() >= block.size(); }));
  Keys(window, "space");
  EXPECT_TRUE(WaitFor([&] { return FileBytes(dir / "allbak.txt") == block + block; }))
      << "allbak.txt holds: " << FileBytes(dir / "allbak.txt");
  // On to 创建快捷方式 (查看历史 and 退出 come before it) and press it.
  Keys(window, "Tab Tab Tab space");
  const fs::path launcher = dir / "MorvaneVer1.0.desktop";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(launcher); })) << "no launcher beside the executable";
  EXPECT_NE(FileBytes(launcher).find("\nExec=\"" + binary.string() + "\"\n"), std::string::npos)
      << FileBytes(launcher);

  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
  EXPECT_EQ(FileBytes(dir / "allbak.txt"), block + block);  // nothing more on the way out
}

// A key held down past the X server's repeat delay: pressed, its repeats for `seconds`, released.
void Hold(unsigned long window, const char* key, const char* seconds) {
  const std::string w = std::to_string(window);
  Shell("xdotool windowfocus --sync " + w + " keydown " + key + " sleep " + seconds + " keyup " +
        key);
}

// Esc held down in the About window closes it, and the repeats that then reach the main window
// do nothing: the results stay, and only a fresh Esc ends the program. That the server repeats a
// held key is shown first: x held in the input box types many.
TEST_F(RealProgram, AHeldEscClosesTheAboutWindowAndNotTheMainWindow) {
  namespace fs = std::filesystem;
  const quwei::testing::ScratchFolder scratch("quwei-held-esc");
  fs::copy_file(QUWEI_BINARY, scratch / "quwei");
  Program quwei((scratch / "quwei").string());
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Hold(window, "x", "1.5");
  Keys(window, "Tab space Tab Tab space");  // 查询, 保存: a space for every x
  std::string saved;
  ASSERT_TRUE(
      WaitFor([&] { return (saved = FileBytes(scratch / "allbak.txt")).ends_with("\r\n\r\n"); }));
  EXPECT_GT(saved.size(), std::string("  \r\n\r\n").size()) << "the held x was not repeated";

  Keys(window, "Tab Tab Tab Tab space");  // 关于
  unsigned long about = 0;
  ASSERT_TRUE(WaitFor([&] { return (about = quwei.OtherWindow(window)) != 0; }));
  Hold(about, "Escape", "1.5");
  EXPECT_TRUE(WaitFor([&] { return quwei.OtherWindow(window) == 0; })) << "About still open";
  EXPECT_FALSE(quwei.ExitCode(1s).has_value()) << "the repeats of Esc ended the program";
  // The results are still there to save.
  Keys(window, "shift+Tab shift+Tab shift+Tab shift+Tab space");  // 保存
  EXPECT_TRUE(WaitFor([&] { return FileBytes(scratch / "allbak.txt") == saved + saved; }));
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
}

// --help and --version answer on standard output and end with 0 before any window: here with no
// display and a platform that does not exist, which would stop Qt at once.
TEST(CommandLine, HelpAndVersionAnswerWithoutAWindow) {
  struct Case {
    const char* arguments;
    const char* begins;
  };
  for (const Case& c : {Case{"--version", "quwei 1.0\nexit 0\n"},
                        Case{"--help", "Usage: quwei [--help | --version]\n"},
                        Case{"some words --help", "Usage: quwei"},
                        Case{"--version --help", "quwei 1.0\nexit 0\n"}}) {
    const std::string out = Shell(
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform " QUWEI_BINARY " " +
        std::string(c.arguments) + " 2>&1; echo \"exit $?\"");
    EXPECT_THAT(out, ::testing::StartsWith(c.begins)) << c.arguments;
    EXPECT_THAT(out, ::testing::EndsWith("\nexit 0\n")) << c.arguments;
  }
  EXPECT_THAT(Shell(QUWEI_BINARY " --help"), ::testing::HasSubstr("\n  --version "));
  // Output that cannot be written is a failure, not a success.
  EXPECT_EQ(Shell(QUWEI_BINARY " --version >/dev/full 2>/dev/null; echo \"exit $?\""), "exit 1\n");
}

// The program's one box of an action (a failure, 错误, or a notice, 提示), on the screen, or 0;
// `caption`, if given, gets its caption.
unsigned long ErrorBox(pid_t pid, std::string* caption = nullptr) {
  // Each window's name is read back: xdotool's --name also matches the main window here.
  const std::string ids =
      Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
  std::size_t at = 0;
  while (at < ids.size()) {
    const std::size_t end = ids.find('\n', at);
    const std::string id = ids.substr(at, end - at);
    const std::string name = Shell("xdotool getwindowname " + id);
    if (name == "错误\n" || name == "提示\n") {
      if (caption) *caption = name.substr(0, name.size() - 1);
      return std::stoul(id);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

// Waits for the error box of `pid`, checks that it is the modal child of `main` (transient for
// it, and modal, as the window manager is told), takes its picture into QUWEI_SCREENSHOT_DIR (when
// set) as `picture`, and presses Enter on it: true when it came and went.
::testing::AssertionResult ClosesWithEnter(pid_t pid, unsigned long main, const char* picture,
                                           std::string_view expectedCaption = "错误") {
  unsigned long box = 0;
  std::string caption;
  if (!WaitFor([&] { return (box = ErrorBox(pid, &caption)) != 0; })) {
    return ::testing::AssertionFailure() << "no error box";
  }
  if (caption != expectedCaption) {
    return ::testing::AssertionFailure() << "the box's caption is " << caption;
  }
  const std::string properties =
      Shell("xprop -id " + std::to_string(box) + " WM_TRANSIENT_FOR _NET_WM_STATE");
  char mainId[32];
  std::snprintf(mainId, sizeof mainId, "# 0x%lx\n", main);
  if (properties.find(mainId) == std::string::npos ||
      properties.find("_NET_WM_STATE_MODAL") == std::string::npos) {
    return ::testing::AssertionFailure()
           << "not the modal child of the main window: " << properties;
  }
  if (const char* pictures = std::getenv("QUWEI_SCREENSHOT_DIR")) {
    std::this_thread::sleep_for(500ms);
    Shell("import -window root '" + (std::filesystem::path(pictures) / picture).string() + "'");
  }
  Keys(box, "Return");
  if (!WaitFor([&] { return ErrorBox(pid) == 0; })) {
    return ::testing::AssertionFailure() << "Enter did not close it";
  }
  return ::testing::AssertionSuccess();
}

// A file system of its own mounted at `at` for the life of the object (root only): a tmpfs of
// `size`, or `at` bound over itself read-only (a real read-only folder, even for root).
class Mount {
 public:
  static Mount Tmpfs(const std::filesystem::path& at, const std::string& size) {
    return Mount(at, "mount -t tmpfs -o size=" + size + " quwei-test '" + at.string() + "'");
  }
  static Mount ReadOnly(const std::filesystem::path& at) {
    const std::string p = "'" + at.string() + "'";
    return Mount(at, "mount --bind " + p + " " + p + " && mount -o remount,bind,ro " + p);
  }
  Mount(Mount&& other) noexcept : at_(std::move(other.at_)), mounted_(other.mounted_) {
    other.mounted_ = false;
  }
  ~Mount() {
    if (mounted_) Shell("umount -l '" + at_.string() + "' 2>&1");
  }
  bool mounted() const { return mounted_; }

 private:
  Mount(std::filesystem::path at, const std::string& command) : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    mounted_ = Shell(command + " 2>/dev/null && echo ok") == "ok\n";
  }
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Fills the file system of `folder` to its last byte.
void FillUp(const std::filesystem::path& folder) {
  std::FILE* f = std::fopen((folder / "filler").c_str(), "wb");
  if (!f) return;
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
  for (int i = 0; i < 64; ++i) {  // and the inodes and blocks of small files
    if (std::FILE* g = std::fopen((folder / ("filler" + std::to_string(i))).c_str(), "wb")) {
      std::fputc('x', g);
      std::fclose(g);
    }
  }
}

// A 保存 that cannot be done (the disk full, the folder read-only, the folder moved away while the
// program runs) shows the error box over the main window and leaves the history byte for byte
// as it was. Enter closes the box, and the program goes on: 保存 again shows it again, Esc closes
// that one, and Esc ends the program with 0. QUWEI_SCREENSHOT_DIR, when set, gets a picture of
// each box.
TEST_F(RealProgram, ASaveThatFailsShowsTheBoxAndKeepsTheHistory) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "a full disk and a read-only folder need mounts (root)";
  struct Case {
    const char* what;
    const char* picture;
  } cases[] = {{"disk-full", "qt-save-disk-full.png"},
               {"read-only", "qt-save-read-only.png"},
               {"moved", "qt-save-folder-moved.png"}};
  std::string old;
  for (int i = 0; i < 200; ++i) old += "\xE5\x95\x8A(1601) \r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quwei::testing::ScratchFolder scratch("quwei-save-fails");
    fs::path dir = scratch / "quwei";
    std::optional<Mount> mount;
    if (std::string_view(c.what) == "disk-full") {
      // Room for the program (a sanitizer build is large) and 1 MiB more, then filled up.
      const auto kib = fs::file_size(QUWEI_BINARY) / 1024 + 1024;
      mount.emplace(Mount::Tmpfs(dir, std::to_string(kib) + "k"));
      ASSERT_TRUE(mount->mounted());
    } else {
      fs::create_directories(dir);
    }
    fs::copy_file(QUWEI_BINARY, dir / "quwei");
    std::ofstream(dir / "allbak.txt", std::ios::binary) << old;
    if (std::string_view(c.what) == "disk-full") FillUp(dir);
    if (std::string_view(c.what) == "read-only") {
      mount.emplace(Mount::ReadOnly(dir));
      ASSERT_TRUE(mount->mounted());
    }

    Program quwei((dir / "quwei").string());
    const unsigned long window = quwei.MainWindow();
    ASSERT_NE(window, 0u);
    if (std::string_view(c.what) == "moved") {
      fs::rename(dir, scratch / "moved");
      dir = scratch / "moved";
    }
    Keys(window, "1 6 Tab space");
    Keys(window, "Tab Tab space");  // 保存
    const pid_t pid = quwei.Pid();
    ASSERT_TRUE(ClosesWithEnter(pid, window, c.picture));
    Keys(window, "space");  // 保存 again: the focus is where it was
    unsigned long box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = ErrorBox(pid)) != 0; })) << "no second box";
    Keys(box, "Escape");
    EXPECT_TRUE(WaitFor([&] { return ErrorBox(pid) == 0; })) << "Esc did not close it";
    Keys(window, "Escape");
    EXPECT_EQ(quwei.ExitCode(), 0);
    EXPECT_EQ(FileBytes(dir / "allbak.txt"), old);
    if (std::string_view(c.what) == "moved") {
      EXPECT_FALSE(fs::exists(scratch / "quwei")) << "the moved folder was made again";
    }
  }
}

// 查看历史 with no history yet (a notice, 提示), with no program to open it (xdg-open ends with 3)
// or one that says so only after seconds, in a folder moved away while the program runs; and
// 创建快捷方式 in a folder that cannot be written, whose name a launcher cannot hold, or that was
// moved away: each shows the box, Enter closes it, and Esc then ends the program with 0. Nothing
// is written, and no folder made again. QUWEI_SCREENSHOT_DIR, when set, gets a picture of each box.
TEST_F(RealProgram, AViewOrShortcutThatFailsShowsTheBox) {
  namespace fs = std::filesystem;
  constexpr const char* kView = "Tab Tab Tab Tab space";
  constexpr const char* kShortcut = "Tab Tab Tab Tab Tab Tab space";
  struct Case {
    const char* what;
    const char* keys;  // from the first control, to the button and pressing it
    const char* picture;
    const char* caption = "错误";
  } cases[] = {{"no history", kView, "qt-view-no-history.png", "提示"},
               {"no opener", kView, "qt-view-no-opener.png"},
               {"a slow opener", kView, "qt-view-slow-opener.png"},
               {"moved", kView, "qt-view-folder-moved.png"},
               {"read-only folder", kShortcut, "qt-shortcut-read-only.png"},
               {"a folder name that is not UTF-8", kShortcut, "qt-shortcut-not-utf8.png"},
               {"moved", kShortcut, "qt-shortcut-folder-moved.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.picture);
    const std::string what = c.what;
    if (what == "read-only folder" && geteuid() != 0) continue;  // a read-only mount needs root
    const quwei::testing::ScratchFolder scratch("quwei-view-fails");
    // \xC7\xF8 is 区 in GBK, and no UTF-8: a launcher cannot hold the program's path.
    fs::path dir =
        scratch / (what == "a folder name that is not UTF-8" ? "quwei-\xC7\xF8" : "quwei");
    fs::create_directories(dir);
    fs::copy_file(QUWEI_BINARY, dir / "quwei");
    if (what != "no history") std::ofstream(dir / "allbak.txt") << "old\r\n\r\n";
    // An xdg-open of our own first on PATH: one that finds no application for the file, at once
    // or after longer than the view waits for it.
    const fs::path tools = scratch / "tools";
    fs::create_directories(tools);
    std::ofstream(tools / "xdg-open")
        << (what == "a slow opener" ? "#!/bin/sh\nsleep 2\nexit 3\n" : "#!/bin/sh\nexit 3\n");
    fs::permissions(tools / "xdg-open", fs::perms::owner_all);
    std::optional<Mount> mount;
    if (what == "read-only folder") {
      mount.emplace(Mount::ReadOnly(dir));
      ASSERT_TRUE(mount->mounted());
    }
    const char* path = std::getenv("PATH");
    Program quwei((dir / "quwei").string(), {},
                  {{"PATH", tools.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    const unsigned long window = quwei.MainWindow();
    ASSERT_NE(window, 0u);
    const fs::path started = dir;
    if (what == "moved") {
      fs::rename(dir, scratch / "moved");
      dir = scratch / "moved";
    }
    Keys(window, c.keys);
    const pid_t pid = quwei.Pid();
    ASSERT_TRUE(ClosesWithEnter(pid, window, c.picture, c.caption));
    Keys(window, "Escape");
    EXPECT_EQ(quwei.ExitCode(), 0);
    EXPECT_EQ(fs::exists(dir / "allbak.txt"), what != "no history");
    EXPECT_FALSE(fs::exists(dir / "MorvaneVer1.0.desktop"));
    if (what == "moved") EXPECT_FALSE(fs::exists(started)) << "the moved folder was made again";
  }
}

// Files that a 保存 found at the journal's name and kept aside are told once, in a box of
// their own (提示, before the save's silence): a journal of a history edited since, and a file
// the program did not write. The save goes on; the next one tells nothing.
TEST_F(RealProgram, FilesKeptAsideByASaveAreToldInABox) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* picture;
    const char* keptAs;
  } cases[] = {{"a journal of a history edited since", "qt-save-kept-journal.png", ".kept-1"},
               {"a file that is no journal", "qt-save-foreign-file.png", ".not-ours-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quwei::testing::ScratchFolder scratch("quwei-kept-aside");
    const fs::path dir = scratch / "quwei";
    fs::create_directories(dir);
    fs::copy_file(QUWEI_BINARY, dir / "quwei");
    const std::string directory = dir.string();
    const fs::path journal =
        quwei::history::JournalPath(quwei::lookup::Utf8PathView(directory)).str();
    std::string journalBytes = "my notes\n";
    if (c.keptAs == std::string_view(".kept-1")) {
      std::ofstream(dir / "allbak.txt", std::ios::binary) << "old\r\n\r\n";
      journalBytes = quwei::testing::WholeJournal(directory, "old\r\n\r\n", "cut short");
      ASSERT_FALSE(journalBytes.empty());
      std::ofstream(dir / "allbak.txt", std::ios::binary) << "old\r\n\r\nedited\r\n";
    } else {
      std::ofstream(dir / "allbak.txt", std::ios::binary) << "old\r\n\r\nedited\r\n";
    }
    std::ofstream(journal, std::ios::binary) << journalBytes;

    Program quwei((dir / "quwei").string());
    const unsigned long window = quwei.MainWindow();
    ASSERT_NE(window, 0u);
    Keys(window, "1 6 Tab space");
    Keys(window, "Tab Tab space");  // 保存
    const pid_t pid = quwei.Pid();
    ASSERT_TRUE(ClosesWithEnter(pid, window, c.picture, "提示"));
    Keys(window, "space");  // 保存 again: nothing to tell
    const std::string saved = "  \r\n\r\n  \r\n\r\nold\r\n\r\nedited\r\n";  // "16" gives "  "
    EXPECT_TRUE(WaitFor([&] { return FileBytes(dir / "allbak.txt") == saved; }));
    EXPECT_EQ(ErrorBox(pid), 0u);
    Keys(window, "Escape");
    EXPECT_EQ(quwei.ExitCode(), 0);
    EXPECT_EQ(FileBytes(dir / "allbak.txt"), saved);
    EXPECT_EQ(FileBytes(journal.string() + c.keptAs), journalBytes);
    EXPECT_FALSE(fs::exists(journal));
  }
}

// Without a display the program says so in one line and ends with 1, whatever the platform
// plugin it was to use.
TEST(NoDisplay, ItEndsWithOneAndOneLine) {
  for (const char* platform : {"", "QT_QPA_PLATFORM=xcb"}) {
    for (const char* display : {"", "DISPLAY=:987"}) {
      SCOPED_TRACE(std::string(platform) + " " + display);
      const std::string out =
          Shell(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + platform +
                " " + display + " '" QUWEI_BINARY "' 2>&1; echo \"exit $?\"");
      const std::size_t lineEnd = out.find('\n');
      ASSERT_NE(lineEnd, std::string::npos) << out;
      EXPECT_EQ(out.substr(lineEnd + 1), "exit 1\n") << out;
      EXPECT_TRUE(out.starts_with("quwei: cannot open a window: no display could be reached"))
          << out;
    }
  }
}

// Memory for a text that cannot be had, in the middle of 查询 on 4 M pasted characters: the box
// names the request that failed, and the process ends with -1. The headroom decides which
// request that is: the result text, or the results box's lines in UTF-16 (the result's
// 32,000,000 units and a line break for every 32 of them, 2 bytes each).
TEST(OutOfMemory, TheQueryEndsThroughTheBoxWithMinusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory does not fit under an address-space limit";
#endif
  struct Case {
    const char* headroom;
    const char* bytes;
  };
  for (const Case& c : {Case{"20000000", "36000000"}, Case{"130000000", "66000002"}}) {
    const std::string command = "env QT_QPA_PLATFORM=offscreen " QUWEI_OUT_OF_MEMORY_CHILD
                                " 4000000 " +
                                std::string(c.headroom) + " 2>/dev/null; echo \"exit $?\"";
    EXPECT_EQ(Shell(command), std::string("错误\n运行时出错!\n\n错误信息：分配 ") + c.bytes +
                                  " 字节内存失败!\nexit 255\n")
        << "headroom " << c.headroom;
  }
}

// How many pixels of two window pictures differ (ImageMagick's absolute error count); -1 when
// they cannot be compared (another size).
long DifferingPixels(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
  try {
    return std::stol(out);
  } catch (const std::exception&) {
    return -1;
  }
}

std::string Picture(unsigned long window, const std::string& path) {
  std::this_thread::sleep_for(500ms);  // the first paint
  Shell("import -window " + std::to_string(window) + " '" + path + "' 2>/dev/null");
  return path;
}

// The menu entry's name (its file name without .desktop), and the line of it that starts `key=`.
std::string EntryName() {
  return std::filesystem::path(QUWEI_DESKTOP_ENTRY).stem().string();
}
std::string EntryValue(const std::string& key) {
  std::ifstream in(QUWEI_DESKTOP_ENTRY);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "(none)";
}

// A desktop finds the window's menu entry by the class of WM_CLASS: the entry's name, which the
// entry names as StartupWMClass.
TEST_F(RealProgram, WmClassIsTheMenuEntrysName) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(EntryName(), "invalid.quwei.quwei");
  EXPECT_EQ(Shell("xprop -id " + std::to_string(window) + " WM_CLASS"),
            "WM_CLASS(STRING) = \"quwei\", \"" + EntryName() + "\"\n");
  EXPECT_EQ(EntryValue("StartupWMClass"), EntryName());
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
}

// Qt's own options change nothing: the program passes Qt its name alone.
TEST_F(RealProgram, QtOptionsOnTheCommandLineChangeNothing) {
  if (Shell("command -v import compare").empty()) GTEST_SKIP() << "ImageMagick is missing";
  const std::string base =
      (std::filesystem::temp_directory_path() / ("quwei-args-" + std::to_string(getpid())))
          .string();
  std::string plainPicture, argumentsPicture;
  {
    Program plain;
    const unsigned long window = plain.MainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(Shell("xdotool getwindowname " + std::to_string(window)), "MorvaneVer1.0\n");
    plainPicture = Picture(window, base + "-plain.png");
    Keys(window, "Escape");
    EXPECT_EQ(plain.ExitCode(), 0);
  }
  {
    Program withArguments(QUWEI_BINARY,
                          {"-qwindowtitle", "X", "-reverse", "-style", "fusion", "some", "words"});
    const unsigned long window = withArguments.MainWindow();
    ASSERT_NE(window, 0u) << "no main window named MorvaneVer1.0";
    EXPECT_EQ(Shell("xdotool getwindowname " + std::to_string(window)), "MorvaneVer1.0\n");
    argumentsPicture = Picture(window, base + "-arguments.png");
    Keys(window, "Escape");
    EXPECT_EQ(withArguments.ExitCode(), 0);
  }
  // The blinking caret in the input box is all that may differ; mirrored or restyled, thousands
  // of pixels would.
  const long differing = DifferingPixels(plainPicture, argumentsPicture);
  EXPECT_GE(differing, 0);
  EXPECT_LT(differing, 100) << plainPicture << " and " << argumentsPicture;
  std::filesystem::remove(plainPicture);
  std::filesystem::remove(argumentsPicture);
}

// Every visible main window on the display, whatever process it belongs to.
std::vector<unsigned long> MainWindows() {
  const std::string ids =
      Shell("xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null");
  std::vector<unsigned long> windows;
  std::size_t at = 0;
  while (at < ids.size()) {
    const std::size_t end = ids.find('\n', at);
    windows.push_back(std::stoul(ids.substr(at, end - at)));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return windows;
}

// 创建快捷方式 in a folder whose name needs quoting, then that launcher started by GLib's launcher
// as a desktop starts it: a second main window appears.
TEST_F(RealProgram, TheLauncherStartsTheProgram) {
  namespace fs = std::filesystem;
  if (Shell("command -v gio").empty())
    FAIL() << "gio (libglib2.0-bin) is missing; run scripts/setup";
  const fs::path dir = fs::temp_directory_path() /
                       ("quwei launch \"$x\" 100% \xE5\x8C\xBA" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path binary = dir / "quwei";
  fs::copy_file(QUWEI_BINARY, binary);
  fs::copy_file(fs::path(QUWEI_BINARY).parent_path() / "quwei.png", dir / "quwei.png");

  Program quwei(binary.string());
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Keys(window, "Tab Tab Tab Tab Tab Tab space");  // 创建快捷方式
  const fs::path launcher = dir / "MorvaneVer1.0.desktop";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(launcher); })) << "no launcher beside the executable";
  const std::string text = FileBytes(launcher);
  EXPECT_NE(text.find("\nIcon=" + (dir / "quwei.png").string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(Shell("desktop-file-validate '" + launcher.string() + "' 2>&1 && echo valid"),
            "valid\n");

  const std::size_t before = MainWindows().size();
  // Its output to /dev/null: the started program inherits it, and would hold a pipe open.
  Shell("QT_QPA_PLATFORM=xcb gio launch '" + launcher.string() + "' >/dev/null 2>&1");
  unsigned long second = 0;
  EXPECT_TRUE(WaitFor([&] {
    for (const unsigned long w : MainWindows()) {
      if (w != window) second = w;
    }
    return second != 0 && MainWindows().size() > before;
  })) << text;
  if (second != 0) {
    const std::string pid = Shell("xdotool getwindowpid " + std::to_string(second));
    EXPECT_NE(pid, std::to_string(getpid()) + "\n");
    Keys(second, "Escape");
  }
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
  EXPECT_TRUE(WaitFor([&] { return MainWindows().size() < before; }));
  fs::remove_all(dir);
}

// A DESTDIR install gives the installed layout: 保存 writes under ~/.local/share/quwei (made with
// mode 0700), 查看历史 opens that file, and 创建快捷方式 puts the launcher, with the theme's icon,
// in ~/Desktop; nothing lands beside the executable.
TEST_F(RealProgram, InstalledItKeepsItsFilesInTheUsersFolders) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quwei-installed-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path root = dir / "root", home = dir / "home";
  fs::create_directories(home);
  const std::string install = "DESTDIR='" + root.string() + "' '" QUWEI_CMAKE "' --install '" +
                              QUWEI_BUILD_DIR "' --prefix /usr >/dev/null 2>&1 && echo ok";
  ASSERT_EQ(Shell(install), "ok\n");
  const fs::path binary = root / "usr/bin/quwei";
  ASSERT_TRUE(fs::exists(binary));

  // An xdg-open of our own first on PATH records what 查看历史 hands to the desktop.
  const fs::path tools = dir / "tools", opened = dir / "opened";
  fs::create_directories(tools);
  std::ofstream(tools / "xdg-open")
      << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
  fs::permissions(tools / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  Program quwei(binary.string(), {},
                {{"HOME", home.string()},
                 {"XDG_DATA_HOME", std::nullopt},
                 {"XDG_CONFIG_HOME", std::nullopt},
                 {"PATH", tools.string() + ":" + (path ? path : "/usr/bin:/bin")}});
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Keys(window, "x U4E2D Tab space");  // x中, 查询
  Keys(window, "Tab Tab space");      // 保存
  const fs::path history = home / ".local/share/quwei/allbak.txt";
  const std::string block = " \xE4\xB8\xAD(5448) \r\n\r\n";  // UTF-8, as Linux keeps it
  EXPECT_TRUE(WaitFor([&] { return FileBytes(history) == block; })) << FileBytes(history);
  EXPECT_EQ(fs::status(home / ".local/share/quwei").permissions(), fs::perms::owner_all);
  Keys(window, "Tab space");  // 查看历史
  EXPECT_TRUE(WaitFor([&] { return FileBytes(opened) == history.string(); })) << FileBytes(opened);
  Keys(window, "Tab Tab space");  // 创建快捷方式
  const fs::path launcher = home / "Desktop/MorvaneVer1.0.desktop";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(launcher); })) << "no launcher on the desktop";
  const std::string text = FileBytes(launcher);
  EXPECT_NE(text.find("\nExec=\"" + binary.string() + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=quwei\n"), std::string::npos) << text;
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(root / "usr/bin/allbak.txt"));
  EXPECT_FALSE(fs::exists(root / "usr/bin/MorvaneVer1.0.desktop"));
  fs::remove_all(dir);
}

}  // namespace
