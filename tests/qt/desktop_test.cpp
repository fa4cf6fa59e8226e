// The built program `quwei` on desktops of its own. Natively on Wayland: a headless weston (on its
// own socket, in a private XDG_RUNTIME_DIR), with the test's input module (weston_input.c) giving
// it a seat whose keys and focus the test drives, and WAYLAND_DEBUG showing what the program asks
// of the compositor; a Wayland client cannot place its windows: weston places them, and nothing
// else changes. On X: an Xvfb of its own with openbox and a theme whose title bar is 37 pixels
// tall (openbox/), thicker than the layouts leave room for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process_posix.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quwei::testing::EnvironmentChanges;
using quwei::testing::Process;
using quwei::testing::Shell;
using quwei::testing::WaitFor;

// evdev key codes
constexpr int kEsc = 1, kTab = 15, kSpace = 57;
const char kMain[] = "MorvaneVer1.0";
const char kAbout[] = "\xE5\x85\xB3\xE4\xBA\x8E\xEF\xBC\x9A";  // 关于：

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
struct Size {
  int width = 0, height = 0;
};

// weston, headless, with the pixman renderer (for the screenshots) and the input module.
class Weston {
 public:
  Weston() {
    char dir[] = "/tmp/quwei-wayland-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    chmod(dir, 0700);  // XDG_RUNTIME_DIR's rule
    if (mkfifo((dir_ / "in").c_str(), 0600) != 0) return;
    // No animations: the screenshots show the windows as they are, not faded in.
    std::ofstream(dir_ / "weston.ini") << "[shell]\nstartup-animation=none\nanimation=none\n"
                                          "close-animation=none\nfocus-animation=none\n";
    weston_.emplace(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman",
                                 "--width=1280", "--height=1024", "--socket=" + Socket(),
                                 "--idle-time=0", "--config=" + (dir_ / "weston.ini").string(),
                                 "--debug", "--modules=" QUWEI_WESTON_INPUT},
        Environment({{"QUWEI_WESTON_INPUT", dir_.string()}}), dir_ / "weston.log", dir_);
  }
  ~Weston() {
    weston_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Socket() const { return "quwei-test"; }
  const fs::path& Dir() const { return dir_; }
  bool Ready() {
    return weston_ && weston_->Started() &&
           WaitFor([&] { return fs::exists(dir_ / Socket()); }, 10s) &&
           Command("windows") != kNoAnswer;
  }

  // The environment of a client of this compositor, with `more`.
  EnvironmentChanges Environment(EnvironmentChanges more = {}) const {
    more.insert(more.end(), {{"XDG_RUNTIME_DIR", dir_.string()},
                             {"WAYLAND_DISPLAY", Socket()},
                             {"DISPLAY", std::nullopt}});
    return more;
  }

  // A command to the input module; its answer, without the closing "done" (kNoAnswer if none
  // came).
  static constexpr const char* kNoAnswer = "(no answer)\n";
  std::string Command(const std::string& command) {
    const std::size_t before = FileText(dir_ / "out").size();
    {
      std::ofstream in(dir_ / "in");
      in << command << '\n';
    }
    std::string answer = kNoAnswer;
    WaitFor(
        [&] {
          const std::string out = FileText(dir_ / "out");
          if (out.size() <= before || out.compare(out.size() - 5, 5, "done\n") != 0) return false;
          answer = out.substr(before, out.size() - before - 5);
          return true;
        },
        5s);
    return answer;
  }
  void Key(int code) { Command("key " + std::to_string(code)); }

  // The mapped windows of that title; their places and sizes, surface and decorations included.
  std::optional<Rect> Window(const std::string& title) {
    std::istringstream lines(Command("windows"));
    for (std::string line; std::getline(lines, line);) {
      Rect r;
      int n = 0;
      if (std::sscanf(line.c_str(), "window %d %d %d %d %n", &r.x, &r.y, &r.width, &r.height, &n) ==
              4 &&
          line.substr(static_cast<std::size_t>(n)) == title) {
        return r;
      }
    }
    return std::nullopt;
  }

  // A picture of the whole output, through weston's screenshooter (weston --debug allows it).
  bool Screenshot(const fs::path& to) {
    const fs::path shots = dir_ / "shots";
    fs::create_directories(shots);
    Process shooter({"weston-screenshooter"}, Environment(), dir_ / "shooter.log", shots);
    if (shooter.ExitCode(10s) != 0) return false;
    for (const auto& entry : fs::directory_iterator(shots)) {
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
      fs::remove(entry.path());
      return fs::file_size(to) > 0;
    }
    return false;
  }

 private:
  fs::path dir_;
  std::optional<Process> weston_;
};

// What the program wrote besides WAYLAND_DEBUG's lines.
std::string ProgramMessages(const fs::path& log) {
  std::istringstream lines(FileText(log));
  std::string messages;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[", 0) != 0) messages += line + "\n";
  }
  return messages;
}

// The id that WAYLAND_DEBUG shows for the xdg_toplevel of the window of that title, or "".
// libwayland writes an object as xdg_toplevel@5 up to 1.21 (Debian 12), xdg_toplevel#5 after.
std::string ToplevelOf(const std::string& log, const std::string& title) {
  const std::regex titled("xdg_toplevel[@#]([0-9]+)\\.set_title\\(\"" + title + "\"\\)");
  std::smatch m;
  return std::regex_search(log, m, titled) ? m[1].str() : "";
}

// Whether the log shows the toplevel `child` given `parent` as its parent.
bool SetsParent(const std::string& log, const std::string& child, const std::string& parent) {
  return std::regex_search(log, std::regex("xdg_toplevel[@#]" + child +
                                           "\\.set_parent\\(xdg_toplevel[@#]" + parent + "\\)"));
}

TEST(Wayland, AboutStandsOverTheDisabledMainWindowAndBothCloseWithEsc) {
  Weston weston;
  ASSERT_TRUE(weston.Ready()) << "weston did not start (scripts/setup installs it):\n"
                              << FileText(weston.Dir() / "weston.log");
  const fs::path log = weston.Dir() / "quwei.log";
  // A sanitizer build of quwei reports the system libraries' leaks at its end, and fails; the
  // slow unwinder finds the frames of Qt's Wayland plugin, which the suppressions name.
  std::optional<std::string> lsan;
  if (const char* given = std::getenv("LSAN_OPTIONS"))
    lsan = given;
  else
    lsan = "suppressions=" QUWEI_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0";
  Process quwei(
      {QUWEI_BINARY},
      weston.Environment(
          {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DEBUG", "1"}, {"LSAN_OPTIONS", lsan}}),
      log);
  ASSERT_TRUE(quwei.Started());

  // Shown, and found by its menu entry: the app id is the entry's name.
  ASSERT_TRUE(WaitFor([&] { return weston.Window(kMain).has_value(); }))
      << "the main window did not show:\n"
      << FileText(log).substr(0, 4000);
  const std::string entry = fs::path(QUWEI_DESKTOP_ENTRY).stem().string();
  EXPECT_NE(FileText(log).find("set_app_id(\"" + entry + "\")"), std::string::npos);
  ASSERT_TRUE(
      WaitFor([&] { return weston.Command("focus") == "focus " + std::string(kMain) + "\n"; }));
  EXPECT_TRUE(weston.Screenshot(QUWEI_SCREENSHOTS "/wayland-main.png"));

  // Tab to 关于 and press it.
  for (int i = 0; i < 7; ++i) weston.Key(kTab);
  weston.Key(kSpace);
  ASSERT_TRUE(WaitFor([&] { return weston.Window(kAbout).has_value(); }))
      << "the About window did not show";
  const std::string text = FileText(log);
  const std::string main = ToplevelOf(text, kMain), about = ToplevelOf(text, kAbout);
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(about.empty());
  EXPECT_TRUE(SetsParent(text, about, main))
      << "the About window is not shown over the main window";
  ASSERT_TRUE(
      WaitFor([&] { return weston.Command("focus") == "focus " + std::string(kAbout) + "\n"; }));
  // Qt draws the frame itself here, 6 x 33 of the surface (a 30-pixel title bar and 3-pixel
  // borders): one pixel more down than the About window's layout leaves, which it grows by.
  const std::optional<Rect> shown = weston.Window(kAbout);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->width, 380);
  EXPECT_EQ(shown->height, 257);
  EXPECT_EQ(weston.Window(kMain)->height, 441) << "its layout leaves room for 33 pixels";
  std::this_thread::sleep_for(300ms);  // painted
  EXPECT_TRUE(weston.Screenshot(QUWEI_SCREENSHOTS "/wayland-about.png"));

  // The keyboard focus on the main window all the same (as a click on it gives it under
  // mutter): it takes no key.
  EXPECT_EQ(weston.Command("give-focus " + std::string(kMain)), "");
  EXPECT_EQ(weston.Command("focus"), "focus " + std::string(kMain) + "\n");
  weston.Key(kEsc);
  weston.Key(kTab);
  weston.Key(kSpace);
  EXPECT_FALSE(quwei.ExitCode(1s).has_value()) << "the disabled main window took Esc";
  EXPECT_TRUE(weston.Window(kMain).has_value());
  EXPECT_TRUE(weston.Window(kAbout).has_value());

  // Esc in the About window closes it; then Esc in the main window ends the program with 0.
  EXPECT_EQ(weston.Command("give-focus " + std::string(kAbout)), "");
  weston.Key(kEsc);
  ASSERT_TRUE(WaitFor([&] { return !weston.Window(kAbout).has_value(); }))
      << "Esc did not close the About window";
  ASSERT_TRUE(WaitFor([&] {
    return weston.Command("focus") == "focus " + std::string(kMain) + "\n";
  })) << "the main window did not get the focus back";
  weston.Key(kEsc);
  EXPECT_EQ(quwei.ExitCode(10s), 0) << ProgramMessages(log);
}

// A folder whose name a launcher cannot hold (\xC7\xF8 is GBK, no UTF-8), with the program in it:
// 创建快捷方式 there fails, and says so in a box.
fs::path ProgramInFolderNotUtf8(const fs::path& parent) {
  const fs::path dir = parent / "quwei-\xC7\xF8";
  fs::create_directories(dir);
  fs::copy_file(QUWEI_BINARY, dir / "quwei", fs::copy_options::overwrite_existing);
  return dir / "quwei";
}
const char kErrorCaption[] = "\xE9\x94\x99\xE8\xAF\xAF";  // 错误

// The last size that WAYLAND_DEBUG shows the toplevel `id` asking for as its least.
std::optional<Size> MinimumSizeOf(const std::string& log, const std::string& id) {
  const std::regex asked("xdg_toplevel[@#]" + id + "\\.set_min_size\\(([0-9]+), ([0-9]+)\\)");
  std::optional<Size> last;
  for (auto m = std::sregex_iterator(log.begin(), log.end(), asked); m != std::sregex_iterator();
       ++m) {
    last = Size{std::stoi((*m)[1].str()), std::stoi((*m)[2].str())};
  }
  return last;
}

// The failure box on Wayland: framed by Qt as the main window is, with 错误 in its title bar, and
// shown over the main window: its parent for the compositor, which keeps it above (and places
// it, as a Wayland client cannot). Enter closes it.
TEST(Wayland, TheFailureBoxIsFramedAndStandsOverTheMainWindow) {
  Weston weston;
  ASSERT_TRUE(weston.Ready()) << FileText(weston.Dir() / "weston.log");
  const fs::path log = weston.Dir() / "quwei.log";
  std::optional<std::string> lsan;
  if (const char* given = std::getenv("LSAN_OPTIONS"))
    lsan = given;
  else
    lsan = "suppressions=" QUWEI_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0";
  Process quwei({ProgramInFolderNotUtf8(weston.Dir()).string()},
                weston.Environment({{"QT_QPA_PLATFORM", "wayland"},
                                    {"WAYLAND_DEBUG", "1"},
                                    {"LSAN_OPTIONS", lsan},
                                    {"LANG", "zh_CN.UTF-8"},
                                    {"LC_ALL", std::nullopt},
                                    {"LANGUAGE", std::nullopt}}),
                log);
  ASSERT_TRUE(WaitFor([&] { return weston.Window(kMain).has_value(); }))
      << FileText(log).substr(0, 4000);
  ASSERT_TRUE(
      WaitFor([&] { return weston.Command("focus") == "focus " + std::string(kMain) + "\n"; }));
  for (int i = 0; i < 6; ++i) weston.Key(kTab);
  weston.Key(kSpace);  // 创建快捷方式
  ASSERT_TRUE(WaitFor([&] { return weston.Window(kErrorCaption).has_value(); }))
      << "no failure box:\n"
      << ProgramMessages(log);
  ASSERT_TRUE(WaitFor(
      [&] { return weston.Command("focus") == "focus " + std::string(kErrorCaption) + "\n"; }));
  std::this_thread::sleep_for(300ms);  // painted
  EXPECT_TRUE(weston.Screenshot(QUWEI_SCREENSHOTS "/wayland-failure-box.png"));

  const std::string text = FileText(log);
  const std::string main = ToplevelOf(text, kMain), box = ToplevelOf(text, kErrorCaption);
  ASSERT_FALSE(box.empty()) << "the box is no toplevel with the caption 错误";
  EXPECT_TRUE(SetsParent(text, box, main)) << "the box is not shown over the main window";
  // Above it in the compositor's stack, which lists the topmost first.
  const std::string windows = weston.Command("windows");
  EXPECT_LT(windows.find(kErrorCaption), windows.find(kMain)) << windows;
  // The frame is what the surface holds beyond the least size the window asks for: the same round
  // the box as round the main window (a title bar and borders), none round a sheet.
  const std::optional<Rect> mainShown = weston.Window(kMain),
                            boxShown = weston.Window(kErrorCaption);
  const std::optional<Size> mainLeast = MinimumSizeOf(text, main),
                            boxLeast = MinimumSizeOf(text, box);
  ASSERT_TRUE(mainShown && boxShown && mainLeast && boxLeast);
  // Qt 6.4 (Debian 12) asks for the least size of what is inside the frame. Qt 6.8 (Debian 13)
  // asks for it with the frame, as xdg-shell's window geometry holds it: there the least size is
  // the surface's, and the main window's frame is what its surface holds beyond its layout's
  // 576 x 408; the box's, whose content has no fixed size, is then seen on the screenshot alone.
  if (mainShown->height != mainLeast->height) {
    EXPECT_GT(mainShown->height - mainLeast->height, 20) << "the main window has no title bar";
    EXPECT_EQ(boxShown->width - boxLeast->width, mainShown->width - mainLeast->width);
    EXPECT_EQ(boxShown->height - boxLeast->height, mainShown->height - mainLeast->height)
        << "the box has no title bar";
  } else {
    EXPECT_GT(mainShown->height - 408, 20) << "the main window has no title bar";
    EXPECT_EQ(boxShown->height, boxLeast->height) << "the box asks for its size otherwise";
  }

  constexpr int kEnter = 28;
  weston.Key(kEnter);
  ASSERT_TRUE(WaitFor([&] { return !weston.Window(kErrorCaption).has_value(); }))
      << "Enter did not close the box";
  ASSERT_TRUE(
      WaitFor([&] { return weston.Command("focus") == "focus " + std::string(kMain) + "\n"; }));
  weston.Key(kEsc);
  EXPECT_EQ(quwei.ExitCode(10s), 0) << ProgramMessages(log);
}

// An X server of its own (Xvfb picks a free display and writes its number) with openbox, its
// theme and configuration from openbox/ alone.
class OpenboxDesktop {
 public:
  OpenboxDesktop() {
    char dir[] = "/tmp/quwei-openbox-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                  EnvironmentChanges{}, dir_ / "xvfb.log");
    WaitFor(
        [&] {
          std::istringstream lines(FileText(dir_ / "xvfb.log"));
          for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
              display_ = ":" + line;
            }
          }
          return !display_.empty();
        },
        10s);
    if (display_.empty()) return;
    openbox_.emplace(std::vector<std::string>{"openbox", "--config-file", QUWEI_OPENBOX "/rc.xml"},
                     Environment({{"XDG_DATA_HOME", QUWEI_OPENBOX},
                                  {"XDG_CONFIG_HOME", (dir_ / "config").string()}}),
                     dir_ / "openbox.log");
  }
  ~OpenboxDesktop() {
    openbox_.reset();
    xvfb_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  const fs::path& Dir() const { return dir_; }
  bool Ready() {
    return !display_.empty() && WaitFor([&] {
      return X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    });
  }
  EnvironmentChanges Environment(EnvironmentChanges more = {}) const {
    more.insert(more.end(), {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", std::nullopt}});
    return more;
  }
  // A command run on this display.
  // In a UTF-8 locale whatever the test's (a CI without LANG runs in C), so that xprop prints
  // Chinese names as they are.
  std::string X(const std::string& command) {
    return Shell("DISPLAY=" + display_ + " LC_ALL=C.UTF-8 " + command + " 2>/dev/null");
  }

  // The visible window whose _NET_WM_NAME is `title`, or "". Not xdotool's --name: 3.20160805
  // (Debian 12) matches WM_NAME, which Qt 6.4 writes garbled where the program runs in C.
  std::string WindowNamed(const std::string& title) {
    std::istringstream ids(X("xdotool search --onlyvisible --name ."));
    for (std::string id; std::getline(ids, id);) {
      if (X("xprop -id " + id + " _NET_WM_NAME") ==
          "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n") {
        return id;
      }
    }
    return "";
  }

  // A window's client area and the frame openbox puts round it (_NET_FRAME_EXTENTS).
  struct Framed {
    Rect client;
    int left = -1, right = -1, top = -1, bottom = -1;
    Rect Outer() const {
      return {client.x - left, client.y - top, client.width + left + right,
              client.height + top + bottom};
    }
  };
  Framed FrameOf(const std::string& window) {
    Framed f;
    std::istringstream info(X("xwininfo -id " + window));
    for (std::string line; std::getline(info, line);) {
      std::sscanf(line.c_str(), " Absolute upper-left X: %d", &f.client.x);
      std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &f.client.y);
      std::sscanf(line.c_str(), " Width: %d", &f.client.width);
      std::sscanf(line.c_str(), " Height: %d", &f.client.height);
    }
    std::sscanf(X("xprop -id " + window + " _NET_FRAME_EXTENTS").c_str(),
                "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &f.left, &f.right, &f.top,
                &f.bottom);
    return f;
  }

 private:
  fs::path dir_;
  std::string display_;
  std::optional<Process> xvfb_, openbox_;
};

// Every control of a layout lies inside 576 x 408 of the main window's client area, and inside
// 360 x 224 of the About window's. openbox's frame here takes 2 x 39 (a 37-pixel title bar and a
// 1-pixel border): the windows grow by what that takes beyond 11 x 33 and 20 x 32, and stay
// centred on the 1280 x 1024 screen.
TEST(Openbox, ATallTitleBarGrowsBothWindowsWhichStayCentredWithEveryControlWhole) {
  if (Shell(
          "for t in Xvfb openbox xdotool xprop xwininfo import; do command -v $t; done | wc -l") !=
      "6\n") {
    FAIL() << "Xvfb, openbox, xdotool, xprop, xwininfo or import is missing; run scripts/setup";
  }
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready()) << FileText(desktop.Dir() / "openbox.log");
  Process quwei({QUWEI_BINARY},
                desktop.Environment({{"QT_QPA_PLATFORM", "xcb"},
                                     {"LSAN_OPTIONS", "suppressions=" QUWEI_LSAN_SUPPRESSIONS
                                                      ":fast_unwind_on_malloc=0"}}),
                desktop.Dir() / "quwei.log");
  std::string main;
  ASSERT_TRUE(WaitFor([&] {
    main = desktop.X("xdotool search --onlyvisible --name '^MorvaneVer1.0$' | head -n 1");
    return !main.empty();
  })) << "the main window did not show";
  main.pop_back();  // the line end

  struct Case {
    const char* name;
    Size needed, outer;
  };
  const auto check = [&](const std::string& window, const Case& c) {
    OpenboxDesktop::Framed f;
    // Framed after it is mapped, then fitted to the frame, then centred again: its size can be
    // right a moment before its place is.
    WaitFor(
        [&] {
          f = desktop.FrameOf(window);
          const Rect o = f.Outer();
          return o.width == c.outer.width && o.height == c.outer.height &&
                 o.x == (1280 - c.outer.width) / 2 && o.y == (1024 - c.outer.height) / 2;
        },
        5s);
    EXPECT_EQ(f.top, 38) << c.name << ": the theme's title bar and border";
    EXPECT_GE(f.client.width, c.needed.width) << c.name;
    EXPECT_GE(f.client.height, c.needed.height) << c.name;
    const Rect outer = f.Outer();
    EXPECT_EQ(outer.width, c.outer.width) << c.name;
    EXPECT_EQ(outer.height, c.outer.height) << c.name;
    EXPECT_EQ(outer.x, (1280 - c.outer.width) / 2) << c.name;
    EXPECT_EQ(outer.y, (1024 - c.outer.height) / 2) << c.name;
    // What openbox offers for the window, from its hints: no resizing, no maximising (it offers
    // to minimise every window).
    const std::string actions = desktop.X("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
    EXPECT_THAT(actions, ::testing::HasSubstr("_NET_WM_ACTION_CLOSE")) << c.name;
    EXPECT_THAT(actions, ::testing::HasSubstr("_NET_WM_ACTION_MOVE")) << c.name;
    EXPECT_THAT(actions, ::testing::Not(::testing::HasSubstr("_NET_WM_ACTION_MAXIMIZE"))) << c.name;
    EXPECT_THAT(actions, ::testing::Not(::testing::HasSubstr("_NET_WM_ACTION_RESIZE"))) << c.name;
  };
  check(main, {"main window", {576, 408}, {587, 447}});

  desktop.X("xdotool windowfocus --sync " + main + " key Tab Tab Tab Tab Tab Tab Tab space");
  std::string about;
  ASSERT_TRUE(WaitFor([&] {
    about = desktop.WindowNamed(kAbout);
    return !about.empty();
  })) << "the About window did not show";
  check(about, {"About window", {360, 224}, {380, 263}});
  std::this_thread::sleep_for(300ms);  // painted
  desktop.X("import -window root '" QUWEI_SCREENSHOTS "/openbox-tall-title.png'");
  EXPECT_TRUE(fs::exists(QUWEI_SCREENSHOTS "/openbox-tall-title.png"));

  desktop.X("xdotool windowfocus --sync " + about + " key Escape");
  ASSERT_TRUE(WaitFor([&] { return desktop.WindowNamed(kAbout).empty(); }));
  desktop.X("xdotool windowfocus --sync " + main + " key Escape");
  EXPECT_EQ(quwei.ExitCode(10s), 0);
}

// A click on the main window while a failure box is up: openbox activates the main window, which
// takes no input under the box, and the program hands the activation back to the box, so that
// Enter, sent to whatever window has the keyboard focus, closes it.
TEST(Openbox, AClickOnTheMainWindowLeavesTheFailureBoxActive) {
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready()) << FileText(desktop.Dir() / "openbox.log");
  Process quwei({ProgramInFolderNotUtf8(desktop.Dir()).string()},
                desktop.Environment({{"QT_QPA_PLATFORM", "xcb"},
                                     {"LSAN_OPTIONS", "suppressions=" QUWEI_LSAN_SUPPRESSIONS},
                                     {"LANG", "zh_CN.UTF-8"},
                                     {"LC_ALL", std::nullopt},
                                     {"LANGUAGE", std::nullopt}}),
                desktop.Dir() / "quwei.log");
  const auto find = [&](const std::string& name) {
    std::string id = desktop.X("xdotool search --onlyvisible --name '^" + name + "$' | head -n 1");
    if (!id.empty()) id.pop_back();
    return id;
  };
  const auto active = [&] {
    std::string id = desktop.X("xdotool getactivewindow");
    if (!id.empty()) id.pop_back();
    return id;
  };
  std::string main, box;
  ASSERT_TRUE(WaitFor([&] { return !(main = find(kMain)).empty(); }));
  desktop.X("xdotool windowfocus --sync " + main + " key Tab Tab Tab Tab Tab Tab space");
  ASSERT_TRUE(WaitFor([&] { return !(box = find(kErrorCaption)).empty(); })) << "no failure box";
  ASSERT_TRUE(WaitFor([&] { return active() == box; })) << "the box was not activated";

  // The active window as openbox changes it, from now on.
  const fs::path changes = desktop.Dir() / "active.log";
  Process spy({"xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"}, desktop.Environment(), changes);
  const auto hex = [](const std::string& id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", std::stoul(id));
    return std::string(text);
  };
  ASSERT_TRUE(WaitFor([&] { return FileText(changes).find(hex(box)) != std::string::npos; }));
  // A click on the input box, which the box does not cover: openbox activates the main window.
  // A click that a loaded server drops is given again (it only activates).
  const auto mainActivated = [&] { return FileText(changes).find(hex(main)) != std::string::npos; };
  bool activated = false;
  for (int attempt = 0; attempt < 3 && !activated; ++attempt) {
    desktop.X("xdotool mousemove --window " + main + " 300 60 click 1");
    activated = WaitFor(mainActivated, 7s);
  }
  ASSERT_TRUE(activated) << "the click did not activate the main window";
  EXPECT_TRUE(WaitFor([&] { return active() == box; }, 5s))
      << "the main window kept the activation";
  std::this_thread::sleep_for(300ms);  // painted
  desktop.X("import -window root '" QUWEI_SCREENSHOTS "/openbox-failure-box.png'");
  desktop.X("xdotool key Return");
  EXPECT_TRUE(WaitFor([&] { return find(kErrorCaption).empty(); })) << "Enter did not close it";
  desktop.X("xdotool windowfocus --sync " + main + " key Escape");
  EXPECT_EQ(quwei.ExitCode(10s), 0);
}

}  // namespace
