// The built program `quwei` as a user starts and ends it, on the display of the test run: the
// exit code after Esc, Alt+F4, the close box (the window manager's close request, sent here as
// one sends it) and 退出. Skipped without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x11_close_request.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quwei::testing::SendCloseRequest;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

class Program {
 public:
  explicit Program(const std::string& binary = QUWEI_BINARY) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    // A sanitizer build of quwei reports the system libraries' leaks at its end, and fails.
    if (!std::getenv("LSAN_OPTIONS"))
      env.emplace_back("LSAN_OPTIONS=suppressions=" QUWEI_LSAN_SUPPRESSIONS);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !exit_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The main window's X window id, once it is mapped; 0 if it never comes.
  unsigned long MainWindow() {
    std::string id;
    WaitFor([&] {
      id = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                 " --name '^MorvaneVer1.0$' 2>/dev/null");
      return !id.empty();
    });
    return id.empty() ? 0 : std::stoul(id);
  }

  // The exit code, once the process has ended within `limit`.
  std::optional<int> ExitCode(std::chrono::milliseconds limit = 10s) {
    WaitFor(
        [&] {
          int status;
          if (!exit_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return exit_.has_value();
        },
        limit);
    return exit_;
  }

  // A window of the program on the screen other than `main`, or 0.
  unsigned long OtherWindow(unsigned long main) {
    const std::string ids =
        Shell("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null");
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

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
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
  }
};

TEST_F(RealProgram, EscEndsItWithZero) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u) << "the main window did not show";
  Keys(window, "Escape");
  EXPECT_EQ(quwei.ExitCode(), 0);
}

TEST_F(RealProgram, AltF4EndsItWithZero) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  Keys(window, "alt+F4");
  EXPECT_EQ(quwei.ExitCode(), 0);
}

TEST_F(RealProgram, CloseBoxEndsItWithZero) {
  Program quwei;
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(SendCloseRequest(window));
  EXPECT_EQ(quwei.ExitCode(), 0);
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
  ASSERT_TRUE(SendCloseRequest(window));
  EXPECT_FALSE(quwei.ExitCode(1s).has_value()) << "the disabled main window closed";
  Keys(about, "Escape");
  ASSERT_TRUE(WaitFor([&] { return quwei.OtherWindow(window) == 0; }))
      << "the About window did not close";
  ASSERT_TRUE(SendCloseRequest(window));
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
  const fs::path dir = fs::temp_directory_path() / ("quwei-e2e-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path binary = dir / "quwei";
  fs::copy_file(QUWEI_BINARY, binary);
  ASSERT_NE(fs::current_path(), dir);

  Program quwei(binary.string());
  const unsigned long window = quwei.MainWindow();
  ASSERT_NE(window, 0u);
  // "16" in the input box, Tab to 查询 and press it: the digits are found in the code 1601.
  Keys(window, "1 6 Tab space");
  // Tab past the results box to 保存, pressed twice.
  Keys(window, "Tab Tab space");
  const std::string block = "1601)\xB0\xA2( \r\n\r\n";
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
  fs::remove_all(dir);
}

}  // namespace
