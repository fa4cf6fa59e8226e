// A recording fake of the window toolkit and the host: every call is logged as one line, so the
// order of calls (which is the behaviour of start-up, the modal window and the end sequence)
// can be compared. The test scripts the user's actions as a queue that the fake's event loops
// take one at a time, after any posted request, as a real queue would.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/host.h"
#include "ui/toolkit.h"

namespace quwei::ui::testing {

struct ProcessExit {
  int code;
};

class FakeToolkit final : public Toolkit {
 public:
  struct WindowState {
    WindowSpec params;
    Size outer;
    Point position;
    Size frame;
    bool enabled = true, visible = false, destroyed = false;
    std::vector<Control> controls;
  };
  struct ControlState {
    Window parent;
    ControlSpec params;
    lookup::GbkText text;
    bool visible = false;
  };

  std::vector<std::string> log;
  std::deque<std::function<void()>> input;  // the user's actions, in order
  std::map<Window, WindowState> windows;
  std::map<Control, ControlState> controls;
  Size screen{1280, 1024};
  std::optional<Size> sizeAsCreated;  // the outer size the "system" gives a new window
  Size frame{6, 25};                  // what the "system's" frame takes of a new window
  int failTopLevelWindowNumber = 0;   // 1: the first CreateTopLevelWindow fails, ...
  bool starved = false;               // a loop ran out of scripted input

  // The user's actions.
  void Click(Control c);
  void Press(Key key);  // to the active window, as the backend offers it
  // Offers `key` to `w` whatever its state, as a backend that forgot to check would; gives
  // whether onKey took it.
  bool Offer(Window w, Key key);
  void CloseBox(Window w);                      // close box, Alt+F4, system menu Close
  void Type(Control c, std::string_view text);  // an editable box only
  void Activate(Window w);                      // from outside, as the task bar does
  void Reframe(Window w, Size frame);           // the window manager frames it anew

  // Lookups for assertions.
  Control Named(Window w, std::size_t layoutIndex) const;
  Window Active() const;
  Control focus = Control::None;

  // Toolkit
  Size ScreenSize() override;
  Window CreateHiddenWindow() override;
  Window CreateTopLevelWindow(const WindowSpec& params) override;
  Size OuterSize(Window window) override;
  void SetOuterSize(Window window, Size size) override;
  Size FrameSize(Window window) override;
  void PlaceWindow(Window window, Point position, Size size) override;
  Font MakeFont(const FontSpec& params) override;
  Control CreateControl(Window window, const ControlSpec& params) override;
  void StackControls(Window window, std::span<const Control> topToBottom) override;
  void ShowControl(Control control) override;
  void ShowWindow(Window window) override;
  void ActivateWindow(Window window) override;
  lookup::GbkText ControlText(Control control) override;
  void SetControlText(Control control, lookup::GbkView text) override;
  Control FocusedControl() override;
  void SetFocus(Control control) override;
  void RequestClose(Window window) override;
  void DestroyWindow(Window window) override;
  void PostDeferredRequest(Window window) override;
  void EnableWindow(Window window, bool enable) override;
  bool IsWindowEnabled(Window window) override;
  int RunEventLoop() override;
  void PostQuit(int exitCode) override;
  void RunUntilDestroyed(Window window) override;
  void ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) override;
  void ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView path,
                      lookup::GbkView caption, BoxKind kind) override;
  void StartTimer(int milliseconds, std::function<void()> onTimeout) override;
  // The timers started, not fired yet; FireTimers fires those due now (as if their time had
  // come), and gives how many.
  std::vector<std::function<void()>> timers;
  int FireTimers();
  // Run once, inside the next failure box, as if the user did it while the box is up.
  std::function<void()> whileBoxShown;
  void SetBusyPointer(bool busy) override;
  bool busy = false;  // the busy pointer is shown
  struct FailureBox {
    Window owner;
    lookup::GbkText text;
    std::string path;
    lookup::GbkText caption;
    bool shownBusy;
    BoxKind kind;
  };
  std::vector<FailureBox> failureBoxes;

  std::string NameOf(Window w) const;
  std::string NameOf(Control c) const;
  std::map<Font, FontSpec> fonts;

 private:
  bool TakeOne();  // runs one posted request or one scripted action; false when none is left

  std::uintptr_t next_ = 1;
  int topLevelCount_ = 0;
  std::deque<Window> posted_;
  std::deque<Window> activations_;  // by the system, taken as events, after posted requests
  std::optional<int> quit_;
  std::vector<Window> activation_;  // shown windows, most recently activated last
  Window active_ = Window::None;
};

class FakeHost final : public Host {
 public:
  explicit FakeHost(std::vector<std::string>& log) : log_(log) {}
  lookup::Utf8Path modulePath{"C:\\Tools\\zone.exe"};
  char separator = '\\';

  void InitializeCom() override { log_.push_back("InitializeCom"); }
  void UninitializeCom() override { log_.push_back("UninitializeCom"); }
  lookup::Utf8Path ModuleFileName() override {
    log_.push_back("ModuleFileName");
    return modulePath;
  }
  char PathSeparator() override { return separator; }
  void ChangeDirectory(lookup::Utf8PathView d) override {
    log_.push_back("ChangeDirectory " + std::string(d.view()));
  }
  void CloseOpenFiles() override { log_.push_back("CloseOpenFiles"); }
  [[noreturn]] void ExitProcess(int code) override {
    log_.push_back("ExitProcess " + std::to_string(code));
    throw ProcessExit{code};
  }

 private:
  std::vector<std::string>& log_;
};

}  // namespace quwei::ui::testing
