// The application's life on its one thread: start-up in its fixed order, the event loop, the
// quit rule, the three ways out through the one end sequence, the fatal-error box, and the
// operations that the buttons of the two windows run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/path.h"
#include "lookup/text.h"
#include "ui/host.h"
#include "ui/layouts.h"
#include "ui/toolkit.h"

namespace quwei::ui {

// Why an action did not do its work, as the user is told it.
enum class FailureReason {
  kFolderMissing,      // the folder is gone (moved, renamed or deleted)
  kDiskFull,           // no room left on the disk
  kReadOnly,           // the file or its folder cannot be written
  kLocked,             // another program holds the file
  kJournalBlocked,     // the journal's name is taken by something that cannot be moved aside
  kNotAFile,           // the history is a folder or something else that is no file
  kNoHistory,          // 查看历史 before the first save
  kNoOpener,           // the desktop has no program to open the history with
  kFolderNotWritable,  // the shortcut's folder cannot be written
  kNotInShortcut,      // the program's path cannot be put in a shortcut (not valid UTF-8, say)
  kFailed,             // anything else
};

// A failed action: why, and the file (or folder) it is about, UTF-8.
struct Failure {
  FailureReason reason = FailureReason::kFailed;
  std::string path;
  // kDiskFull, where known: the bytes the action needs on the disk, and the bytes free (-1: not
  // known).
  std::int64_t needed = -1;
  std::int64_t available = -1;
};

// Something an action did that the user is to be told of, though it is no failure.
enum class NoticeKind {
  kJournalKeptAside,  // a journal of a history edited since: kept, holding the whole history
  kFileKeptAside,     // a file at the journal's name that is not the program's: moved aside
};
struct Notice {
  NoticeKind kind = NoticeKind::kJournalKeptAside;
  std::string path;  // UTF-8: where the file is now
};

// The answer of an action that was still under way when it returned (the desktop still opening
// the history): nothing yet, or done, with the failure if it failed.
struct LaterAnswer {
  bool done = false;
  std::optional<Failure> failure;
};

// What an action tells when it returns: nothing (it did its work), why it did not, what the user
// should know besides, and, for an answer still to come, how to ask for it (never waiting).
struct ActionReport {
  ActionReport() = default;
  ActionReport(std::nullopt_t) {}
  ActionReport(std::optional<Failure> f) : failure(std::move(f)) {}
  ActionReport(Failure f) : failure(std::move(f)) {}

  std::optional<Failure> failure;
  std::vector<Notice> notices;
  std::function<LaterAnswer()> askLater;
};

// The actions behind 保存, 查看历史 and 创建快捷方式. They live outside ui/ (history/, shell/);
// the entry point hands them in. An action left empty does nothing.
struct Actions {
  std::function<ActionReport(std::string_view resultsText, Utf8PathView programDirectory)>
      saveHistory;
  std::function<ActionReport(Utf8PathView programDirectory)> viewHistory;
  std::function<ActionReport(Utf8PathView programDirectory, Utf8PathView executableFileName)>
      createShortcut;
};

// How often, and how many times at most, an answer still to come is asked for: an opener that
// runs the application itself may never end, and is then taken to have done its work.
inline constexpr int kAskLaterMilliseconds = 250;
inline constexpr int kAskLaterTimes = 240;

// The text of the failure box for `reason` after the operation `op` (SaveHistory, ViewHistory or
// CreateShortcut): what failed and why, up to the path, which the box shows after it.
GbkText FailureText(Operation op, FailureReason reason);
// The same for `failure`: a full disk whose room is known says how much is needed and free.
GbkText FailureText(Operation op, const Failure& failure);
// A number of bytes as the boxes give it, rounded up or down: whole KB (KiB) below 1 MB, MB
// (MiB) with one decimal below 10 MB, whole MB above.
GbkText RoomText(std::int64_t bytes, bool roundUp);

// The box for a failure: the information icon and the caption 提示 where it is no fault (no
// history yet), else the error icon and 错误.
BoxKind FailureBoxKind(FailureReason reason);
// The text of the notice box, up to the path.
GbkText NoticeText(NoticeKind kind);

// A window made from a layout: its handle and its controls, in layout order.
struct LayoutWindow {
  const WindowLayout* layout = nullptr;
  Window window = Window::None;
  std::vector<Control> controls;
  Control lastFocused = Control::None;  // when the window was last deactivated

  Control ByName(std::string_view name) const;
  // The control at `index` of the layout; Control::None if there is none.
  Control At(std::size_t index) const {
    return index < controls.size() ? controls[index] : Control::None;
  }
};

// The program directory and the executable file name: `path` cut at its last separator. The path
// is UTF-8, where no byte of a multi-byte character is a separator, so a byte search is exact.
struct ModulePath {
  Utf8Path directory;
  Utf8Path fileName;
};
ModulePath SplitModulePath(Utf8PathView path, char separator);

// The directory to make current for a program directory: the directory itself, except for the
// root folder of a drive ("C:", which alone would select that drive's current folder) and the
// POSIX root (the empty text), where the root folder itself is meant.
Utf8Path CurrentDirectoryFor(Utf8PathView programDirectory, char separator);

// The fatal-error box's text for a message and an error code (0: none).
GbkText FatalErrorText(std::string_view message, std::int32_t errorCode);

// The message for a request of `bytes` bytes that could not be met.
GbkText OutOfMemoryMessage(std::size_t bytes);

class Application {
 public:
  Application(Toolkit& toolkit, Host& host, Actions actions,
              const WindowLayout& mainLayout = MainWindowLayout(),
              const WindowLayout& aboutLayout = AboutWindowLayout());
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Start-up, the event loop and the end sequence; gives the exit code (0).
  int Run();

  [[noreturn]] void EndProgram(std::int32_t exitCode);
  [[noreturn]] void FatalError(std::string_view message, std::int32_t errorCode);

  // The operations bound to the buttons.
  void QueryCodes();
  void SaveHistory();
  void ViewHistory();
  void CreateShortcut();
  void ShowAbout();
  void CloseAbout();

  // For tests and the backends' own tests: the windows as they are now.
  const LayoutWindow* MainWindow() const { return main_.get(); }
  const LayoutWindow* AboutWindow() const { return about_.window.get(); }
  Window HiddenWindow() const { return hidden_; }

  // The application whose Run is under way; the out-of-memory path reaches it through this.
  static Application* Current();

 private:
  std::unique_ptr<LayoutWindow> CreateLayoutWindow(const WindowLayout& layout, Window owner,
                                                   Window shownOver, WindowEvents events);
  std::function<void()> Bind(Operation op);
  bool HandleKey(const LayoutWindow& w, Key key);
  void FocusFirstTabStop(const LayoutWindow& w);
  void FitToFrame(const LayoutWindow& w);
  void OnActivated(LayoutWindow& w);
  void OnDeactivated(LayoutWindow& w, Control lastFocused);
  void OnTopLevelDestroyed(Window window);
  void EnableDisabledForAbout();
  void Tell(Operation op, const ActionReport& report);
  void ShowBox(std::string_view text, std::string_view path, std::string_view caption,
               BoxKind kind);
  // Asks `ask` after kAskLaterMilliseconds, again and again, at most `timesLeft` times; tells
  // its failure once it has an answer, when no box and no About window is up.
  void AskLater(std::function<LaterAnswer()> ask, int timesLeft);
  void DestroyAbout();
  void EndSequence();

  Toolkit& toolkit_;
  Host& host_;
  Actions actions_;
  const WindowLayout& mainLayout_;
  const WindowLayout& aboutLayout_;

  Utf8Path programDirectory_;
  Utf8Path executableFileName_;
  bool comInitialized_ = false;
  bool eventLoopRunning_ = false;
  Window hidden_ = Window::None;
  std::vector<Window> topLevelWindows_;

  std::unique_ptr<LayoutWindow> main_;
  bool boxShown_ = false;  // a failure or notice box is up
  // Held by the timers' callbacks as weak pointers: a timer that outlives the application does
  // nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  // The About window while it is shown, and what its modal display changed.
  struct AboutSession {
    std::unique_ptr<LayoutWindow> window;
    bool beingDestroyed = false;  // 关闭窗口 posted its request, not yet taken
    bool destroyed = false;       // its destruction is complete
    struct Disabled {
      Window window;
      bool wasEnabled;
    };
    std::vector<Disabled> disabled;  // the windows it disabled, to enable again
  };
  AboutSession about_;
};

}  // namespace quwei::ui
