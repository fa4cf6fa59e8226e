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
#include "ui/actions.h"
#include "ui/host.h"
#include "ui/layout_window.h"
#include "ui/layouts.h"
#include "ui/toolkit.h"

namespace quwei::ui {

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
  void ShowBox(lookup::GbkView text, lookup::Utf8PathView path, lookup::GbkView caption,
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

  lookup::Utf8Path programDirectory_;
  lookup::Utf8Path executableFileName_;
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
