#include "ui/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "encoding/codepage.h"
#include "ui/failure_texts.h"
#include "ui/fake_toolkit.h"
#include "ui/fatal_error.h"
#include "ui/module_path.h"
#include "ui/texts.h"

namespace quwei::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeHost;
using testing::FakeToolkit;
using ::testing::HasSubstr;
using testing::ProcessExit;

// Layout indices of the main window's controls.
enum Main : std::size_t {
  kAbout,
  kShortcut,
  kCredit,
  kExit,
  kView,
  kSave,
  kLabel1,
  kLabel2,
  kResults,
  kQuery,
  kInput
};

std::string S(std::string_view v) {
  return std::string(v);
}

class ApplicationTest : public ::testing::Test {
 public:
  FakeToolkit tk;
  FakeHost host{tk.log};
  std::vector<std::string> saved;
  Application app{tk, host,
                  Actions{[this](std::string_view text, lookup::Utf8PathView dir) {
                            saved.push_back(S(dir.view()) + "|" + S(text));
                            return failure;
                          },
                          [this](lookup::Utf8PathView dir) {
                            saved.push_back("view " + S(dir.view()));
                            return failure;
                          },
                          [this](lookup::Utf8PathView dir, lookup::Utf8PathView exe) {
                            saved.push_back("shortcut " + S(dir.view()) + "|" + S(exe.view()));
                            return failure;
                          }}};
  std::optional<lookup::Failure> failure;  // what every action reports

  Window MainW() const { return app.MainWindow()->window; }
  Control C(std::size_t i) const { return app.MainWindow()->controls[i]; }
  Control AboutButton() const { return app.AboutWindow()->controls[0]; }
  Window AboutW() const { return app.AboutWindow()->window; }

  // Runs the program to its end; gives the exit code, whichever way it ended.
  int RunToEnd() {
    try {
      return app.Run();
    } catch (const ProcessExit& e) {
      return e.code;
    }
  }
  // The log from the first line that contains `from` on.
  std::vector<std::string> LogFrom(const std::string& from) const {
    auto it = std::find_if(tk.log.begin(), tk.log.end(),
                           [&](const std::string& l) { return l.find(from) != std::string::npos; });
    return {it, tk.log.end()};
  }
};

TEST_F(ApplicationTest, StartsUpInItsFixedOrderAndEndsWhenTheMainWindowCloses) {
  tk.input.push_back([&] { tk.CloseBox(MainW()); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);

  std::vector<std::string> expected = {
      "InitializeCom",
      "ModuleFileName",
      "ChangeDirectory C:\\Tools",
      "CreateHiddenWindow",
      "ScreenSize",
      "CreateTopLevelWindow " + S(text::kMainCaption) + " at 346,291 size 587x441 owner none",
  };
  for (const char* name : {"编辑框1", "按钮1", "编辑框3", "标签2", "标签1", "按钮2", "按钮3",
                           "按钮4", "标签3", "按钮5", "按钮6"}) {
    expected.push_back("CreateControl main." + S(name));
  }
  expected.insert(expected.end(), {
                                      "StackControls main: 按钮6 按钮5 标签3 按钮4 按钮3 按钮2 "
                                      "标签1 标签2 编辑框3 按钮1 编辑框1",
                                      "ShowWindow main",
                                      "SetFocus main.编辑框1",
                                      "RunEventLoop",
                                      "user: close box main",
                                      "DestroyWindow main",
                                      "PostQuit 0",
                                      "RunEventLoop ends 0",
                                      "CloseOpenFiles",
                                      "UninitializeCom",
                                  });
  EXPECT_THAT(tk.log, ElementsAreArray(expected));
}

TEST_F(ApplicationTest, CentresOnTheScreenRoundingTowardZeroAndRestoresAChangedOuterSize) {
  tk.screen = {1025, 769};
  tk.sizeAsCreated = Size{591, 460};
  tk.input.push_back([&] { tk.CloseBox(MainW()); });
  RunToEnd();
  EXPECT_THAT(tk.log, ::testing::Contains(HasSubstr(" at 219,164 size 587x441")));
  EXPECT_THAT(tk.log, ::testing::Contains("SetOuterSize main 587x441"));
  EXPECT_EQ(tk.OuterSize(MainW()), (Size{587, 441}));
}

// A frame thicker than the layout leaves room for: the window grows by the difference and is
// centred with its new size, at creation and whenever the window manager frames it anew; a frame
// that fits again gives the layout's size back.
TEST_F(ApplicationTest, AThickFrameGrowsTheWindowWhichStaysCentred) {
  tk.frame = {2, 38};
  tk.input.push_back([&] {
    EXPECT_EQ(tk.OuterSize(MainW()), (Size{587, 446}));
    tk.Reframe(MainW(), {6, 45});
    EXPECT_EQ(tk.OuterSize(MainW()), (Size{587, 453}));
    tk.Reframe(MainW(), {6, 25});
    EXPECT_EQ(tk.OuterSize(MainW()), (Size{587, 441}));
  });
  tk.input.push_back([&] { tk.Click(C(kAbout)); });
  tk.input.push_back([&] {
    EXPECT_EQ(tk.OuterSize(AboutW()), (Size{380, 262}));
    tk.Reframe(AboutW(), {6, 32});  // fits
    EXPECT_EQ(tk.OuterSize(AboutW()), (Size{380, 256}));
    tk.Press(Key::Escape);
  });
  tk.input.push_back([&] { tk.CloseBox(MainW()); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
  EXPECT_THAT(tk.log, ::testing::IsSupersetOf({
                          "PlaceWindow main at 346,289 size 587x446",
                          "PlaceWindow main at 346,285 size 587x453",
                          "PlaceWindow main at 346,291 size 587x441",
                          "PlaceWindow about at 450,381 size 380x262",
                          "PlaceWindow about at 450,384 size 380x256",
                      }));
}

TEST_F(ApplicationTest, TabAndShiftTabCycleThroughTheTabOrder) {
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(tk.NameOf(tk.FocusedControl())); };
  tk.input.push_back(note);
  for (int i = 0; i < 8; ++i) {
    tk.input.push_back([&] { tk.Press(Key::Tab); });
    tk.input.push_back(note);
  }
  for (int i = 0; i < 8; ++i) {
    tk.input.push_back([&] { tk.Press(Key::ShiftTab); });
    tk.input.push_back(note);
  }
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  EXPECT_EQ(RunToEnd(), 0);
  const std::vector<std::string> cycle = {"main.编辑框1", "main.按钮1", "main.编辑框3",
                                          "main.按钮2",   "main.按钮3", "main.按钮4",
                                          "main.按钮5",   "main.按钮6"};
  std::vector<std::string> expected = cycle;
  expected.push_back(cycle[0]);
  for (int i = 7; i >= 0; --i) expected.push_back(cycle[i]);
  EXPECT_THAT(seen, ElementsAreArray(expected));
}

TEST_F(ApplicationTest, EscClosesTheMainWindowFromAnyControl) {
  tk.input.push_back([&] { tk.Type(C(kInput), "\xB0\xA1"); });
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_THAT(LogFrom("user: key Esc"),
              ElementsAre("user: key Esc", "RequestClose main", "DestroyWindow main", "PostQuit 0",
                          "RunEventLoop ends 0", "CloseOpenFiles", "UninitializeCom"));
  EXPECT_TRUE(saved.empty());  // nothing is saved on the way out
}

// Esc held down in the About window: the press closes it, and the repeats that follow reach the
// main window, which they must not close with the results unsaved. Only a fresh press does.
TEST_F(ApplicationTest, AHeldEscClosesOneWindowAndItsRepeatsNone) {
  std::vector<std::string> seen;  // after each repeat: the windows there, the focus, the results
  const auto note = [&] {
    seen.push_back(std::string(app.AboutWindow() ? "about+" : "") +
                   (tk.windows.at(MainW()).destroyed ? "" : "main") + "|" +
                   tk.NameOf(tk.FocusedControl()) + "|" + tk.ControlText(C(kResults)));
  };
  tk.input.push_back([&] { tk.Type(C(kInput), "\xB0\xA1"); });
  tk.input.push_back([&] { tk.Click(C(kQuery)); });
  tk.input.push_back([&] { tk.Click(C(kAbout)); });
  tk.input.push_back([&] { tk.Press(Key::EscapeRepeat); });  // held since before it opened
  tk.input.push_back(note);
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  for (int i = 0; i < 3; ++i) {
    tk.input.push_back([&] { tk.Press(Key::EscapeRepeat); });
    tk.input.push_back(note);
  }
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
  const std::string result = "\xB0\xA1(1601) ";
  const std::string typing = "main|main.编辑框1|" + result;  // where the focus was
  EXPECT_THAT(seen, ElementsAre("about+main|about.按钮1|" + result, typing, typing, typing));
  EXPECT_EQ(std::count(tk.log.begin(), tk.log.end(), "RequestClose about"), 1);
  EXPECT_EQ(std::count(tk.log.begin(), tk.log.end(), "RequestClose main"), 1);
}

TEST_F(ApplicationTest, QueryReplacesTheResultsAndEmptiesTheInput) {
  std::vector<std::string> results;
  tk.input.push_back([&] { tk.Type(C(kInput), "\xB0\xA1\xB0\xA2"); });
  tk.input.push_back([&] { tk.Click(C(kQuery)); });
  tk.input.push_back([&] {
    results.push_back(tk.ControlText(C(kResults)));
    results.push_back(tk.ControlText(C(kInput)));
  });
  tk.input.push_back([&] { tk.Type(C(kResults), "typed"); });  // read-only: no effect
  tk.input.push_back([&] { tk.Click(C(kQuery)); });            // input is empty by now
  tk.input.push_back([&] { results.push_back(tk.ControlText(C(kResults))); });
  tk.input.push_back([&] { tk.Click(C(kExit)); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_THAT(results, ElementsAre("\xB0\xA1(1601) \xB0\xA2(1602) ", "", ""));
  EXPECT_THAT(
      LogFrom("user: click main.按钮1"),
      ::testing::IsSupersetOf({"SetControlText main.编辑框3", "SetControlText main.编辑框1"}));
}

// Ctrl+Enter queries while the user types in the input box of the main window, and only then;
// a Ctrl+Enter held down queries once, or its repeats would wipe the result with an empty query.
TEST_F(ApplicationTest, CtrlEnterInTheInputBoxQueriesOnceAndNowhereElse) {
  std::vector<std::string> seen;  // after each key: taken or not, the two boxes, the focus
  const auto offer = [&](std::function<Window()> to, Key key) {
    tk.input.push_back([&, to, key] {
      const bool taken = tk.Offer(to(), key);
      seen.push_back(std::string(taken ? "taken " : "declined ") + tk.ControlText(C(kResults)) +
                     "|" + tk.ControlText(C(kInput)) + "|" + tk.NameOf(tk.FocusedControl()));
    });
  };
  const auto mainWindow = [&] { return MainW(); };
  const auto aboutWindow = [&] { return AboutW(); };
  tk.input.push_back([&] { tk.Type(C(kInput), "\xB0\xA1\xB0\xA2"); });
  offer(mainWindow, Key::CtrlEnter);
  offer(mainWindow, Key::CtrlEnterRepeat);
  tk.input.push_back([&] {
    tk.Type(C(kInput), "\xD6\xD0");
    tk.SetFocus(C(kResults));
  });
  offer(mainWindow, Key::CtrlEnter);
  tk.input.push_back([&] { tk.SetFocus(C(kQuery)); });
  offer(mainWindow, Key::CtrlEnter);
  tk.input.push_back([&] { tk.SetFocus(C(kInput)); });
  tk.input.push_back([&] { tk.Click(C(kAbout)); });
  offer(mainWindow, Key::CtrlEnter);  // disabled under the About window
  offer(aboutWindow, Key::CtrlEnter);
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  offer(mainWindow, Key::CtrlEnter);  // enabled again, the focus back in the input box
  tk.input.push_back([&] { tk.Click(C(kExit)); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
  const std::string both = "\xB0\xA1(1601) \xB0\xA2(1602) ";
  EXPECT_THAT(seen, ElementsAre("taken " + both + "||main.编辑框1",  //
                                "taken " + both + "||main.编辑框1",  //
                                "declined " + both + "|\xD6\xD0|main.编辑框3",
                                "declined " + both + "|\xD6\xD0|main.按钮1",
                                "declined " + both + "|\xD6\xD0|about.按钮1",
                                "declined " + both + "|\xD6\xD0|about.按钮1",
                                "taken \xD6\xD0(5448) ||main.编辑框1"));
}

TEST_F(ApplicationTest, ExitButtonEndsAtOnceWithoutClosingAnyWindow) {
  tk.input.push_back([&] { tk.Click(C(kExit)); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_THAT(LogFrom("user: click"), ElementsAre("user: click main.按钮4", "CloseOpenFiles",
                                                  "UninitializeCom", "ExitProcess 0"));
}

TEST_F(ApplicationTest, ButtonsRunTheirActionsWithTheProgramsValues) {
  tk.input.push_back([&] { tk.Type(C(kInput), "\xD6\xD0"); });
  tk.input.push_back([&] { tk.Click(C(kQuery)); });
  tk.input.push_back([&] { tk.Click(C(kSave)); });
  tk.input.push_back([&] { tk.Click(C(kView)); });
  tk.input.push_back([&] { tk.Click(C(kShortcut)); });
  tk.input.push_back([&] { tk.Click(C(kExit)); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_THAT(saved, ElementsAre("C:\\Tools|\xD6\xD0(5448) ", "view C:\\Tools",
                                 "shortcut C:\\Tools|zone.exe"));
}

// Success is silent; the query, the save, the view and the shortcut run under the busy pointer,
// which is gone again before anything else happens.
TEST_F(ApplicationTest, SuccessShowsNothingAndTheActionsRunUnderTheBusyPointer) {
  std::vector<bool> busyDuring;
  Application busyApp{tk, host,
                      Actions{[&](std::string_view, lookup::Utf8PathView) {
                                busyDuring.push_back(tk.busy);
                                return std::optional<lookup::Failure>();
                              },
                              [&](lookup::Utf8PathView) {
                                busyDuring.push_back(tk.busy);
                                return std::optional<lookup::Failure>();
                              },
                              [&](lookup::Utf8PathView, lookup::Utf8PathView) {
                                busyDuring.push_back(tk.busy);
                                return std::optional<lookup::Failure>();
                              }}};
  const auto control = [&](std::size_t i) { return busyApp.MainWindow()->controls[i]; };
  tk.input.push_back([&] { tk.Click(control(kQuery)); });
  tk.input.push_back([&] { tk.Click(control(kSave)); });
  tk.input.push_back([&] { tk.Click(control(kView)); });
  tk.input.push_back([&] { tk.Click(control(kShortcut)); });
  tk.input.push_back([&] { tk.Click(control(kExit)); });
  int code = 0;
  try {
    busyApp.Run();
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_THAT(busyDuring, ElementsAre(true, true, true));
  EXPECT_TRUE(tk.failureBoxes.empty());
  // The query's pointer is up from before the query to after it has written both boxes.
  std::vector<std::string> query = LogFrom("user: click main.按钮1");
  query.resize(std::find(query.begin(), query.end(), "user: click main.按钮2") - query.begin());
  EXPECT_THAT(query, ElementsAre("user: click main.按钮1", "SetBusyPointer true",
                                 "SetControlText main.编辑框3", "SetControlText main.编辑框1",
                                 "SetBusyPointer false"));
  EXPECT_FALSE(tk.busy);
}

// The box's GBK texts and its UTF-8 path are of types that never turn into one another, nor come
// from a string unasked: two of them passed in each other's place do not compile.
static_assert(!std::is_convertible_v<std::string, lookup::GbkView>);
static_assert(!std::is_convertible_v<lookup::Utf8PathView, lookup::GbkView>);
static_assert(!std::is_convertible_v<lookup::GbkView, lookup::Utf8PathView>);
static_assert(std::is_invocable_v<decltype(&Toolkit::ShowFailureBox), Toolkit&, Window,
                                  lookup::GbkView, lookup::Utf8PathView, lookup::GbkView, BoxKind>);
static_assert(
    !std::is_invocable_v<decltype(&Toolkit::ShowFailureBox), Toolkit&, Window, lookup::Utf8PathView,
                         lookup::GbkView, lookup::GbkView, BoxKind>);
static_assert(!std::is_invocable_v<decltype(&Toolkit::ShowFailureBox), Toolkit&, Window,
                                   std::string, std::string, std::string, BoxKind>);

// So are the captions, control texts and font faces that the layouts give the toolkit: a UTF-8
// path or a plain string is none of them, and a box's text is set from GBK alone.
template <typename Field, typename From>
constexpr bool kTakes = std::is_assignable_v<Field&, From>;
static_assert(kTakes<decltype(WindowSpec::caption), lookup::GbkView>);
static_assert(!kTakes<decltype(WindowSpec::caption), lookup::Utf8PathView>);
static_assert(!kTakes<decltype(ControlSettings::text), std::string>);
static_assert(!kTakes<decltype(FontSpec::face), std::string_view>);
static_assert(
    std::is_invocable_v<decltype(&Toolkit::SetControlText), Toolkit&, Control, lookup::GbkView>);
static_assert(!std::is_invocable_v<decltype(&Toolkit::SetControlText), Toolkit&, Control,
                                   const lookup::GbkText&>);
static_assert(!std::is_invocable_v<decltype(&Toolkit::SetControlText), Toolkit&, Control,
                                   lookup::Utf8PathView>);

// Every failure is told in one box owned by the main window, with the error box's caption and
// icon, one line saying what failed and why, and the path; afterwards the program goes on as
// before. No history yet is no failure: the information icon and the caption 提示.
TEST_F(ApplicationTest, EveryFailureIsToldInABoxOwnedByTheMainWindow) {
  struct Case {
    std::size_t button;
    lookup::FailureReason reason;
    std::string path;
    std::string line;  // UTF-8
    std::int64_t needed = -1, available = -1;
  };
  const std::string h = "/home/u/quwei/allbak.txt";
  const std::string room = "保存失败，磁盘空间不足（保存时要先把整个历史记录复制一份）：";
  const Case cases[] = {
      {kSave, lookup::FailureReason::kFolderMissing, "/home/u/quwei",
       "保存失败，文件夹已不存在：/home/u/quwei"},
      {kSave, lookup::FailureReason::kDiskFull, h, "保存失败，磁盘已满：" + h},
      // 1.69 MB needed, 1.1 MB free: rounded up, and down.
      {kSave, lookup::FailureReason::kDiskFull, h, room + "需要 1.7 MB，只有 1.1 MB：" + h, 1767914,
       1153434},
      {kSave, lookup::FailureReason::kDiskFull, h, room + "需要 513 MB，只有 0 KB：" + h,
       (512 << 20) + 1, 1000},
      {kSave, lookup::FailureReason::kDiskFull, h, room + "需要 92 KB，只有 90 KB：" + h, 94000,
       92500},
      {kSave, lookup::FailureReason::kReadOnly, h, "保存失败，文件或文件夹是只读的：" + h},
      {kSave, lookup::FailureReason::kLocked, h, "保存失败，文件正被另一个程序占用：" + h},
      {kSave, lookup::FailureReason::kJournalBlocked, "/home/u/quwei/.allbak.txt.journal",
       "保存失败，日志文件的名字已被占用：/home/u/quwei/.allbak.txt.journal"},
      {kSave, lookup::FailureReason::kNotAFile, h, "保存失败，历史记录不是一个文件：" + h},
      {kSave, lookup::FailureReason::kFailed, h, "保存失败，出现了意外的错误：" + h},
      {kView, lookup::FailureReason::kNoHistory, h, "还没有历史记录：" + h},
      {kView, lookup::FailureReason::kNoOpener, h,
       "查看历史失败，没有能打开它的程序，请手动打开：" + h},
      {kView, lookup::FailureReason::kLocked, h, "查看历史失败，文件正被另一个程序占用：" + h},
      {kShortcut, lookup::FailureReason::kFolderNotWritable, "/home/u/桌面/MorvaneVer1.0.desktop",
       "创建快捷方式失败，文件夹不能写入：/home/u/桌面/MorvaneVer1.0.desktop"},
      {kShortcut, lookup::FailureReason::kNotInShortcut, "/opt/\xC7\xF8/quwei",
       "创建快捷方式失败，程序的路径不能写进快捷方式：/opt/\xC7\xF8/quwei"},
      {kShortcut, lookup::FailureReason::kDiskFull, "/home/u/Desktop/MorvaneVer1.0.desktop",
       "创建快捷方式失败，磁盘已满：/home/u/Desktop/MorvaneVer1.0.desktop"},
  };
  std::vector<std::string> after;
  tk.input.push_back([&] { tk.Type(C(kInput), "\xD6\xD0"); });
  tk.input.push_back([&] { tk.Click(C(kQuery)); });
  for (const Case& c : cases) {
    tk.input.push_back([&] {
      failure = lookup::Failure{c.reason, lookup::Utf8Path(c.path), c.needed, c.available};
      tk.SetFocus(C(c.button));
      tk.Click(C(c.button));
      after.push_back(tk.NameOf(tk.FocusedControl()) + "|" + tk.ControlText(C(kResults)) + "|" +
                      (tk.windows.at(MainW()).enabled ? "enabled" : "disabled"));
    });
  }
  tk.input.push_back([&] {
    failure.reset();
    tk.Click(C(kSave));  // works again, silently
  });
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);

  ASSERT_EQ(tk.failureBoxes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FakeToolkit::FailureBox& box = tk.failureBoxes[i];
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(box.owner, MainW());
    const bool notice = cases[i].reason == lookup::FailureReason::kNoHistory;
    EXPECT_EQ(box.caption, S(notice ? text::kNoticeCaption : text::kErrorCaption));
    EXPECT_EQ(box.kind, notice ? BoxKind::kInformation : BoxKind::kError);
    EXPECT_FALSE(box.shownBusy);
    EXPECT_EQ(box.path, cases[i].path);  // passed on as it is, for the box to show whole
    EXPECT_EQ(encoding::Utf8FromGbk(box.text) + box.path, cases[i].line);
    EXPECT_EQ(box.text.find('\n'), std::string::npos);
    EXPECT_EQ(after[i], tk.NameOf(C(cases[i].button)) + "|\xD6\xD0(5448) |enabled");
  }
  EXPECT_EQ(saved.back(), "C:\\Tools|\xD6\xD0(5448) ");
  EXPECT_EQ(std::count_if(saved.begin(), saved.end(),
                          [](const std::string& s) { return s.starts_with("C:\\Tools|"); }),
            11);
}

// What an action kept aside is told once, in a box of its own before any failure, with the
// information icon: where the file is now, and what it holds.
TEST_F(ApplicationTest, FilesKeptAsideAreToldBeforeTheFailure) {
  const std::string kept = "/home/u/quwei/.allbak.txt.journal.kept-1";
  const std::string other = "/home/u/quwei/.allbak.txt.journal.not-ours-1";
  Application keeping{tk, host,
                      Actions{[&](std::string_view, lookup::Utf8PathView) {
                                ActionReport report;
                                report.notices = {
                                    {NoticeKind::kJournalKeptAside, lookup::Utf8Path(kept)},
                                    {NoticeKind::kFileKeptAside, lookup::Utf8Path(other)}};
                                report.failure = lookup::Failure{lookup::FailureReason::kLocked,
                                                                 lookup::Utf8Path("/h/allbak.txt")};
                                return report;
                              },
                              {},
                              {}}};
  tk.input.push_back([&] { tk.Click(keeping.MainWindow()->controls[kSave]); });
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  try {
    keeping.Run();
  } catch (const ProcessExit&) {
  }
  ASSERT_EQ(tk.failureBoxes.size(), 3u);
  const std::string lines[] = {
      "发现一次被中断的保存，但历史记录后来被改过，所以没有把那次保存补完。那次保存后的完整历史记录"
      "另存在这里：" +
          kept,
      "日志文件的位置上有一个不是本程序写的文件，本程序没有删除它，而是把它改名为：" + other,
      "保存失败，文件正被另一个程序占用：/h/allbak.txt"};
  for (int i = 0; i < 3; ++i) {
    const FakeToolkit::FailureBox& box = tk.failureBoxes[i];
    EXPECT_EQ(encoding::Utf8FromGbk(box.text) + box.path, lines[i]);
    EXPECT_EQ(box.kind, i < 2 ? BoxKind::kInformation : BoxKind::kError);
    EXPECT_EQ(box.caption, S(i < 2 ? text::kNoticeCaption : text::kErrorCaption));
  }
}

// An opener still running when 查看历史 returned: its answer is asked for on a timer, without
// waiting, and a failure told once it comes; never over another box or the About window, where
// it waits for them to go.
TEST_F(ApplicationTest, AnOpenersAnswerThatComesLaterIsToldThen) {
  int asked = 0;
  bool done = false;
  Application viewing{tk, host,
                      Actions{{},
                              [&](lookup::Utf8PathView) {
                                ActionReport report;
                                report.askLater = [&]() -> LaterAnswer {
                                  ++asked;
                                  if (!done) return {};
                                  return {true, lookup::Failure{lookup::FailureReason::kNoOpener,
                                                                lookup::Utf8Path("/h/allbak.txt")}};
                                };
                                return report;
                              },
                              [&](lookup::Utf8PathView, lookup::Utf8PathView) {
                                return lookup::Failure{lookup::FailureReason::kFolderNotWritable,
                                                       lookup::Utf8Path("/h/x.desktop")};
                              }}};
  const auto control = [&](std::size_t i) { return viewing.MainWindow()->controls[i]; };
  std::vector<std::size_t> boxes;
  tk.input.push_back([&] { tk.Click(control(kView)); });
  tk.input.push_back([&] {
    EXPECT_TRUE(tk.failureBoxes.empty()) << "nothing to tell yet";
    EXPECT_EQ(tk.FireTimers(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tk.failureBoxes.empty()) << "still running";
    // The answer comes while another box is up: not over it.
    done = true;
    tk.whileBoxShown = [&] { EXPECT_EQ(tk.FireTimers(), 1); };
    tk.Click(control(kShortcut));
    EXPECT_EQ(asked, 1) << "asked over a box";
    boxes.push_back(tk.failureBoxes.size());
    EXPECT_EQ(tk.FireTimers(), 1);
    boxes.push_back(tk.failureBoxes.size());
    EXPECT_EQ(tk.FireTimers(), 0) << "told once, and asked no more";
  });
  tk.input.push_back([&] { tk.Press(Key::Escape); });
  try {
    viewing.Run();
  } catch (const ProcessExit&) {
  }
  EXPECT_EQ(asked, 2);
  EXPECT_THAT(boxes, ElementsAre(1u, 2u));
  ASSERT_EQ(tk.failureBoxes.size(), 2u);
  EXPECT_EQ(encoding::Utf8FromGbk(tk.failureBoxes[1].text) + tk.failureBoxes[1].path,
            "查看历史失败，没有能打开它的程序，请手动打开：/h/allbak.txt");
  EXPECT_EQ(tk.failureBoxes[1].owner, viewing.MainWindow()->window);
}

// The four ways of closing the About window: each gives the main window back enabled, before the
// About window is destroyed, with both boxes unchanged and the focus where it was.
TEST_F(ApplicationTest, AboutWindowIsModalAndEveryWayOfClosingGivesTheMainWindowBack) {
  const std::vector<std::pair<std::string, std::function<void(ApplicationTest&)>>> ways = {
      {"button", [](ApplicationTest& t) { t.tk.Click(t.AboutButton()); }},
      {"close box", [](ApplicationTest& t) { t.tk.CloseBox(t.AboutW()); }},
      {"Esc", [](ApplicationTest& t) { t.tk.Press(Key::Escape); }},
  };
  // One run, opening and closing the About window three times.
  std::vector<bool> mainEnabledWhileOpen, mainEnabledAfter;
  std::vector<std::string> boxes;
  tk.input.push_back([&] { tk.Type(C(kInput), "abc"); });
  tk.input.push_back([&] { tk.SetFocus(C(kSave)); });
  for (const auto& [what, close] : ways) {
    tk.input.push_back([&] { tk.Click(C(kAbout)); });  // runs the modal loop inside this click
    tk.input.push_back([&] {
      mainEnabledWhileOpen.push_back(tk.windows.at(MainW()).enabled);
      tk.Click(C(kAbout));   // the disabled main window takes no click
      tk.CloseBox(MainW());  // nor a close request
      tk.Press(Key::Tab);    // the About window's only tab stop keeps the focus
      boxes.push_back(tk.NameOf(tk.FocusedControl()));
    });
    tk.input.push_back([&, close = close] { close(*this); });
    tk.input.push_back([&] {
      mainEnabledAfter.push_back(tk.windows.at(MainW()).enabled);
      boxes.push_back(tk.ControlText(C(kInput)) + "|" + tk.ControlText(C(kResults)) + "|" +
                      tk.NameOf(tk.FocusedControl()));
    });
  }
  tk.input.push_back([&] { tk.Click(C(kExit)); });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
  EXPECT_THAT(mainEnabledWhileOpen, ElementsAre(false, false, false));
  EXPECT_THAT(mainEnabledAfter, ElementsAre(true, true, true));
  EXPECT_THAT(boxes, ElementsAre("about.按钮1", "abc||main.按钮2", "about.按钮1", "abc||main.按钮2",
                                 "about.按钮1", "abc||main.按钮2"));
  EXPECT_EQ(app.AboutWindow(), nullptr);

  // The order of the first opening and of its closing by the button.
  const std::vector<std::string> open = LogFrom("user: click main.按钮6");
  ASSERT_GE(open.size(), 18u);
  EXPECT_THAT(
      std::vector<std::string>(open.begin(), open.begin() + 18),
      ElementsAre("user: click main.按钮6", "ScreenSize",
                  "CreateTopLevelWindow " + S(text::kAboutCaption) +
                      " at 450,384 size 380x256 owner hidden over main",
                  "CreateControl about.编辑框1", "CreateControl about.按钮1",
                  "StackControls about: 按钮1 编辑框1", "ShowWindow about", "SetFocus about.按钮1",
                  "IsWindowEnabled main", "EnableWindow main false", "RunUntilDestroyed about",
                  "user: key Tab", "SetFocus about.按钮1", "user: click about.按钮1",
                  "PostDeferredRequest about", "EnableWindow main true", "DestroyWindow about",
                  "RunUntilDestroyed ends"));
  // By the close box: enable first, then destroy, without a deferred request.
  const auto byBox = LogFrom("user: close box about");
  ASSERT_GE(byBox.size(), 3u);
  EXPECT_THAT(
      std::vector<std::string>(byBox.begin(), byBox.begin() + 3),
      ElementsAre("user: close box about", "EnableWindow main true", "DestroyWindow about"));
}

// Where the focus and the activation go is decided here, not in a backend: a window activated
// again gets the control back that had the focus, the first time its first tab stop, and the
// main window activated from outside while the About window is up hands the activation on.
TEST_F(ApplicationTest, ActivationGivesTheFocusBackAndADisabledWindowHandsItOn) {
  std::vector<std::string> seen;
  const auto look = [&] { seen.push_back(tk.NameOf(tk.FocusedControl())); };
  tk.input.push_back([&] {
    look();  // at start: the first tab stop
    tk.SetFocus(C(kSave));
  });
  tk.input.push_back([&] { tk.Click(C(kAbout)); });
  tk.input.push_back([&] {
    look();
    tk.SetFocus(AboutButton());
    tk.Activate(MainW());  // by the task bar, say
    look();
    tk.CloseBox(AboutW());
  });
  tk.input.push_back([&] {
    look();
    tk.Click(C(kExit));
  });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
  EXPECT_THAT(seen, ElementsAre("main.编辑框1", "about.按钮1", "about.按钮1", "main.按钮2"));
  EXPECT_EQ(LogFrom("ActivateWindow").size() > 0 ? LogFrom("ActivateWindow").front() : "",
            "ActivateWindow about");
}

TEST_F(ApplicationTest, AboutWindowReenablesOnlyWhatWasEnabledAndOpensAfreshEachTime) {
  tk.input.push_back([&] {
    tk.EnableWindow(MainW(), false);  // already disabled when the About window comes
    app.ShowAbout();
  });
  tk.input.push_back([&] {
    EXPECT_EQ(tk.ControlText(app.AboutWindow()->controls[1]), S(text::kAboutText));
    tk.CloseBox(AboutW());
  });
  tk.input.push_back([&] {
    EXPECT_FALSE(tk.windows.at(MainW()).enabled);
    tk.EnableWindow(MainW(), true);
    tk.Click(C(kExit));
  });
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_FALSE(tk.starved);
}

TEST_F(ApplicationTest, QuitArrivingDuringTheModalLoopReachesTheOuterLoop) {
  tk.input.push_back([&] { tk.Click(C(kAbout)); });
  tk.input.push_back([&] { tk.PostQuit(7); });
  EXPECT_EQ(RunToEnd(), 7);
  EXPECT_THAT(LogFrom("PostQuit 7"),
              ElementsAre("PostQuit 7", "RunUntilDestroyed ends", "RunEventLoop ends 7",
                          "CloseOpenFiles", "UninitializeCom"));
}

TEST_F(ApplicationTest, MainWindowFailureShowsTheFatalErrorBoxAndEndsWithMinusOne) {
  tk.failTopLevelWindowNumber = 1;
  EXPECT_EQ(RunToEnd(), -1);
  EXPECT_THAT(LogFrom("ShowErrorBox"),
              ElementsAre("ShowErrorBox " + S(text::kErrorCaption) + " | " +
                              S(text::kRuntimeError) + "\r\n\r\n" + S(text::kErrorMessageLabel) +
                              S(text::kMainWindowLoadFailed) + "\r\n",
                          "CloseOpenFiles", "UninitializeCom", "ExitProcess -1"));
}

TEST_F(ApplicationTest, UnsoundLayoutStopsStartUpBeforeAnyWindowIsMade) {
  ControlLayout broken[] = {MainWindowLayout().controls[0], MainWindowLayout().controls[0]};
  const WindowLayout layout{
      lookup::GbkView(text::kMainCaption), {587, 441}, broken};  // a name twice
  FakeToolkit tk2;
  FakeHost host2{tk2.log};
  Application app2{tk2, host2, {}, layout};
  int code = 0;
  try {
    app2.Run();
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  EXPECT_THAT(tk2.log, ::testing::Contains(HasSubstr(S(text::kLayoutLoadFailed))));
  EXPECT_THAT(tk2.log, ::testing::Not(::testing::Contains(HasSubstr("CreateTopLevelWindow"))));
}

TEST_F(ApplicationTest, TextMemoryThatCannotBeHadEndsThroughTheFatalErrorBox) {
  Application oom{
      tk, host,
      Actions{[](std::string_view, lookup::Utf8PathView) -> std::optional<lookup::Failure> {
                lookup::ReportOutOfMemory(123456);
              },
              {},
              {}}};
  tk.input.push_back([&] { tk.Click(oom.MainWindow()->controls[kSave]); });
  int code = 0;
  try {
    oom.Run();
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  EXPECT_THAT(tk.log, ::testing::Contains(HasSubstr(S(text::kErrorMessageLabel) +
                                                    S(text::kOutOfMemoryBefore) + "123456" +
                                                    S(text::kOutOfMemoryAfter) + "\r\n")));
}

TEST(FatalErrorText, ShowsTheCodeOnlyWhenThereIsOneAndTheMessageOnlyWhenNotEmpty) {
  const std::string head = S(text::kRuntimeError) + "\r\n\r\n";
  EXPECT_EQ(FatalErrorText("", 0), head);
  EXPECT_EQ(FatalErrorText("m", 0), head + S(text::kErrorMessageLabel) + "m\r\n");
  EXPECT_EQ(FatalErrorText("", -5), head + S(text::kErrorCodeLabel) + "-5\r\n\r\n");
  EXPECT_EQ(FatalErrorText("m", 42),
            head + S(text::kErrorCodeLabel) + "42\r\n\r\n" + S(text::kErrorMessageLabel) + "m\r\n");
}

TEST(ModulePath, CutsAtTheLastSeparator) {
  struct Case {
    std::string path, dir, file;
  } cases[] = {
      {"C:\\Tools\\zone.exe", "C:\\Tools", "zone.exe"},
      {"C:\\zone.exe", "C:", "zone.exe"},
      {"zone.exe", "", "zone.exe"},
      {"C:\\\xE4\xB8\xAD\\q.exe", "C:\\\xE4\xB8\xAD", "q.exe"},
      {"C:\\a\\b\\", "C:\\a\\b", ""},
  };
  for (const Case& c : cases) {
    const ModulePath m = SplitModulePath(lookup::Utf8PathView(c.path), '\\');
    EXPECT_EQ(m.directory.str(), c.dir) << c.path;
    EXPECT_EQ(m.fileName.str(), c.file) << c.path;
  }
  const ModulePath posix = SplitModulePath(lookup::Utf8PathView("/opt/\xE4\xB8\xAD/quwei"), '/');
  EXPECT_EQ(posix.directory.str(), "/opt/\xE4\xB8\xAD");
  EXPECT_EQ(posix.fileName.str(), "quwei");
}

TEST(CurrentDirectoryFor, MeansTheRootFolderForADriveOrTheRoot) {
  EXPECT_EQ(CurrentDirectoryFor(lookup::Utf8PathView("C:"), '\\').str(), "C:\\");
  EXPECT_EQ(CurrentDirectoryFor(lookup::Utf8PathView("q:"), '\\').str(), "q:\\");
  EXPECT_EQ(CurrentDirectoryFor(lookup::Utf8PathView("C:\\Tools"), '\\').str(), "C:\\Tools");
  EXPECT_EQ(CurrentDirectoryFor(lookup::Utf8PathView(""), '/').str(), "/");
  EXPECT_EQ(CurrentDirectoryFor(lookup::Utf8PathView("/opt/quwei"), '/').str(), "/opt/quwei");
}

}  // namespace
}  // namespace quwei::ui
