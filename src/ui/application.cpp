#include "ui/application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lookup/query.h"
#include "ui/failure_texts.h"
#include "ui/fatal_error.h"
#include "ui/module_path.h"
#include "ui/texts.h"

namespace quwei::ui {
namespace {

Application* g_current = nullptr;

void OnOutOfMemory(std::size_t bytes) {
  if (Application* app = Application::Current()) {
    app->FatalError(OutOfMemoryMessage(bytes), 0);
  }
}

// Top-left corner of a window of `size` centred on `screen`, halves rounded toward zero.
Point Centred(Size screen, Size size) {
  return {(screen.width - size.width) / 2, (screen.height - size.height) / 2};
}

// The busy pointer for the life of one piece of work.
class BusyPointer {
 public:
  explicit BusyPointer(Toolkit& toolkit) : toolkit_(toolkit) { toolkit_.SetBusyPointer(true); }
  ~BusyPointer() { toolkit_.SetBusyPointer(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  Toolkit& toolkit_;
};

}  // namespace

Application::Application(Toolkit& toolkit, Host& host, Actions actions,
                         const WindowLayout& mainLayout, const WindowLayout& aboutLayout)
    : toolkit_(toolkit),
      host_(host),
      actions_(std::move(actions)),
      mainLayout_(mainLayout),
      aboutLayout_(aboutLayout) {}

Application::~Application() {
  if (g_current == this) {
    g_current = nullptr;
    lookup::SetOutOfMemoryHandler(nullptr);
  }
}

Application* Application::Current() {
  return g_current;
}

int Application::Run() {
  g_current = this;
  lookup::SetOutOfMemoryHandler(OnOutOfMemory);

  // COM for the thread; the shortcut relies on it. A failure is not reported.
  host_.InitializeCom();
  comInitialized_ = true;

  const char separator = host_.PathSeparator();
  ModulePath module = SplitModulePath(host_.ModuleFileName(), separator);
  programDirectory_ = std::move(module.directory);
  executableFileName_ = std::move(module.fileName);

  // From here on relative file names (the shortcut) resolve beside the executable.
  host_.ChangeDirectory(CurrentDirectoryFor(programDirectory_, separator));

  hidden_ = toolkit_.CreateHiddenWindow();

  if (!IsSoundLayout(mainLayout_) || !IsSoundLayout(aboutLayout_)) {
    FatalError(text::kLayoutLoadFailed, 0);
  }

  main_ = CreateLayoutWindow(mainLayout_, Window::None, Window::None, {});
  if (!main_) FatalError(text::kMainWindowLoadFailed, 0);

  eventLoopRunning_ = true;
  int exitCode = 0;
  if (!topLevelWindows_.empty()) exitCode = toolkit_.RunEventLoop();

  EndSequence();
  return exitCode;
}

std::unique_ptr<LayoutWindow> Application::CreateLayoutWindow(const WindowLayout& layout,
                                                              Window owner, Window shownOver,
                                                              WindowEvents events) {
  auto w = std::make_unique<LayoutWindow>();
  w->layout = &layout;
  LayoutWindow* self = w.get();
  events.onKey = [this, self](Key key) { return HandleKey(*self, key); };
  if (!events.onCloseRequest) {
    events.onCloseRequest = [this, self] { toolkit_.DestroyWindow(self->window); };
  }
  if (!events.onDestroyed) {
    events.onDestroyed = [this, self] { OnTopLevelDestroyed(self->window); };
  }
  events.onActivated = [this, self] { OnActivated(*self); };
  events.onFrameChanged = [this, self] { FitToFrame(*self); };
  events.onDeactivated = [this, self](Control lastFocused) { OnDeactivated(*self, lastFocused); };

  const Size screen = toolkit_.ScreenSize();
  WindowSpec params{.caption = layout.caption,
                    .position = Centred(screen, layout.size),
                    .size = layout.size,
                    .owner = owner,
                    .events = std::move(events),
                    .shownOver = shownOver};
  w->window = toolkit_.CreateTopLevelWindow(params);
  if (w->window == Window::None) return nullptr;
  if (toolkit_.OuterSize(w->window) != layout.size) toolkit_.SetOuterSize(w->window, layout.size);
  FitToFrame(*w);

  // Last row first, then stacked in layout order with the first row on top.
  w->controls.assign(layout.controls.size(), Control::None);
  for (std::size_t i = layout.controls.size(); i-- > 0;) {
    const ControlLayout& c = layout.controls[i];
    const ControlSpec cs{c, c.font ? toolkit_.MakeFont(*c.font) : Font::DefaultGui,
                         Bind(c.onClick)};
    w->controls[i] = toolkit_.CreateControl(w->window, cs);
  }
  toolkit_.StackControls(w->window, w->controls);
  topLevelWindows_.push_back(w->window);

  for (std::size_t i = layout.controls.size(); i-- > 0;) toolkit_.ShowControl(w->controls[i]);
  toolkit_.ShowWindow(w->window);
  return w;
}

std::function<void()> Application::Bind(Operation op) {
  switch (op) {
    case Operation::None:
      return {};
    case Operation::QueryCodes:
      return [this] { QueryCodes(); };
    case Operation::SaveHistory:
      return [this] { SaveHistory(); };
    case Operation::ViewHistory:
      return [this] { ViewHistory(); };
    case Operation::EndProgram:
      return [this] { EndProgram(0); };
    case Operation::CreateShortcut:
      return [this] { CreateShortcut(); };
    case Operation::ShowAbout:
      return [this] { ShowAbout(); };
    case Operation::CloseAbout:
      return [this] { CloseAbout(); };
  }
  return {};
}

bool Application::HandleKey(const LayoutWindow& w, Key key) {
  if (key == Key::CtrlEnter || key == Key::CtrlEnterRepeat) {
    // 查询 from the keyboard, while typing in the input box of the main window, and only while
    // that window takes input. Elsewhere the key goes on to the control, which does nothing
    // with it. A key held down queries once: a repeat would query the emptied input box and
    // wipe the result just shown.
    const bool typing = &w == main_.get() && toolkit_.IsWindowEnabled(w.window) &&
                        toolkit_.FocusedControl() == w.At(kInputBox);
    if (!typing) return false;
    if (key == Key::CtrlEnter) QueryCodes();
    return true;
  }
  if (key == Key::Escape) {
    toolkit_.RequestClose(w.window);
    return true;
  }
  // Only a fresh press closes a window. An Esc held down closes the About window or a box, and
  // its repeats then reach the main window, which would close with the results unsaved.
  if (key == Key::EscapeRepeat) return true;
  const std::vector<std::size_t> order = TabOrder(*w.layout);
  if (order.empty()) return true;
  const Control focused = toolkit_.FocusedControl();
  const std::size_t n = order.size();
  std::size_t next = key == Key::Tab ? 0 : n - 1;
  for (std::size_t p = 0; p < n; ++p) {
    if (w.controls[order[p]] == focused) {
      next = key == Key::Tab ? (p + 1) % n : (p + n - 1) % n;
      break;
    }
  }
  toolkit_.SetFocus(w.controls[order[next]]);
  return true;
}

// A frame thicker than the layout leaves room for would cut off its controls: the window grows
// by the difference, and stays centred.
void Application::FitToFrame(const LayoutWindow& w) {
  if (w.window == Window::None) return;
  const Size outer = OuterSizeFor(*w.layout, toolkit_.FrameSize(w.window));
  if (toolkit_.OuterSize(w.window) == outer) return;
  toolkit_.PlaceWindow(w.window, Centred(toolkit_.ScreenSize(), outer), outer);
}

void Application::FocusFirstTabStop(const LayoutWindow& w) {
  const std::vector<std::size_t> order = TabOrder(*w.layout);
  if (!order.empty()) toolkit_.SetFocus(w.controls[order.front()]);
}

void Application::OnActivated(LayoutWindow& w) {
  // A window disabled for the About window (activated from the task bar, say) hands the
  // activation on to the About window, as a window under a modal one does.
  const bool disabledForAbout =
      about_.window && std::ranges::any_of(about_.disabled, [&w](const AboutSession::Disabled& d) {
        return d.window == w.window;
      });
  if (disabledForAbout) {
    toolkit_.ActivateWindow(about_.window->window);
    return;
  }
  if (std::ranges::find(w.controls, toolkit_.FocusedControl()) != w.controls.end()) return;
  // The focus comes back to the control that had it; the first time, to the first tab stop.
  if (w.lastFocused != Control::None) {
    toolkit_.SetFocus(w.lastFocused);
  } else {
    FocusFirstTabStop(w);
  }
}

void Application::OnDeactivated(LayoutWindow& w, Control lastFocused) {
  if (std::ranges::find(w.controls, lastFocused) != w.controls.end()) w.lastFocused = lastFocused;
}

void Application::OnTopLevelDestroyed(Window window) {
  std::erase(topLevelWindows_, window);
  if (topLevelWindows_.empty() && eventLoopRunning_) toolkit_.PostQuit(0);
}

void Application::QueryCodes() {
  // A long paste takes seconds to query and to show, during which the window takes no input.
  BusyPointer busy(toolkit_);
  const Control input = main_->At(kInputBox);
  const Control results = main_->At(kResultsBox);
  const lookup::GbkText text = toolkit_.ControlText(input);
  const lookup::GbkText result = lookup::ComposeResult(text);
  toolkit_.SetControlText(results, lookup::GbkView(result));
  toolkit_.SetControlText(input, lookup::GbkView(""));
}

void Application::SaveHistory() {
  if (!actions_.saveHistory) return;
  const lookup::GbkText results = toolkit_.ControlText(main_->At(kResultsBox));
  ActionReport report;
  {
    // A save copies the whole history through its journal: a large one takes seconds, during which
    // the window takes no input. The pointer is back before any box is shown.
    BusyPointer busy(toolkit_);
    report = actions_.saveHistory(results, programDirectory_);
  }
  Tell(Operation::SaveHistory, report);
}

void Application::ViewHistory() {
  if (!actions_.viewHistory) return;
  ActionReport report;
  {
    // It can wait for another program's lock, and for the program that opens the file.
    BusyPointer busy(toolkit_);
    report = actions_.viewHistory(programDirectory_);
  }
  Tell(Operation::ViewHistory, report);
  // The opener is still running; its outcome is told when it ends.
  if (report.askLater) AskLater(std::move(report.askLater), kAskLaterTimes);
}

void Application::CreateShortcut() {
  if (!actions_.createShortcut) return;
  ActionReport report;
  {
    // It writes to a disk that may be slow to answer (a network folder, a sleeping drive).
    BusyPointer busy(toolkit_);
    report = actions_.createShortcut(programDirectory_, executableFileName_);
  }
  Tell(Operation::CreateShortcut, report);
}

void Application::Tell(Operation op, const ActionReport& report) {
  // Success is silent. A failure is told in a box modal to the main window; when it is
  // dismissed, the windows are as they were, and the user can try again. What the action kept
  // aside is told first, once: the next action finds nothing to keep.
  for (const Notice& notice : report.notices) {
    ShowBox(lookup::GbkView(NoticeText(notice.kind)), notice.path,
            lookup::GbkView(text::kNoticeCaption), BoxKind::kInformation);
  }
  if (!report.failure) return;
  const BoxKind kind = FailureBoxKind(report.failure->reason);
  ShowBox(
      lookup::GbkView(FailureText(op, *report.failure)), report.failure->path,
      lookup::GbkView(kind == BoxKind::kInformation ? text::kNoticeCaption : text::kErrorCaption),
      kind);
}

void Application::ShowBox(lookup::GbkView text, lookup::Utf8PathView path, lookup::GbkView caption,
                          BoxKind kind) {
  boxShown_ = true;
  toolkit_.ShowFailureBox(main_->window, text, path, caption, kind);
  boxShown_ = false;
}

void Application::AskLater(std::function<LaterAnswer()> ask, int timesLeft) {
  toolkit_.StartTimer(kAskLaterMilliseconds, [this, alive = std::weak_ptr<int>(alive_),
                                              ask = std::move(ask), timesLeft]() mutable {
    if (alive.expired() || !main_) return;
    // Not over a box or the About window, which the main window's box would end up under or
    // beside: the answer waits until they are gone, and is asked again (it is kept once given).
    if (boxShown_ || about_.window) {
      AskLater(std::move(ask), timesLeft);
      return;
    }
    LaterAnswer answer = ask();
    if (!answer.done) {
      if (timesLeft > 1) AskLater(std::move(ask), timesLeft - 1);
      return;
    }
    if (answer.failure) Tell(Operation::ViewHistory, ActionReport(std::move(answer.failure)));
  });
}

void Application::ShowAbout() {
  if (about_.window) return;  // the about button is unreachable while one is shown
  WindowEvents events;
  events.onCloseRequest = [this] { DestroyAbout(); };
  events.onDeferredRequest = [this] {
    if (!about_.beingDestroyed) return;
    about_.beingDestroyed = false;
    DestroyAbout();
  };
  about_.destroyed = false;
  events.onDestroyed = [this] {
    about_.destroyed = true;
    about_.beingDestroyed = false;
    OnTopLevelDestroyed(about_.window->window);
  };
  // Owned by the hidden window (the main window would disable it with itself), and shown over
  // the main window, which the window system keeps it above.
  about_.window = CreateLayoutWindow(aboutLayout_, hidden_, main_->window, std::move(events));
  if (!about_.window) return;

  for (Window w : topLevelWindows_) {
    if (w == about_.window->window) continue;
    about_.disabled.push_back({w, toolkit_.IsWindowEnabled(w)});
    toolkit_.EnableWindow(w, false);
  }

  toolkit_.RunUntilDestroyed(about_.window->window);
  // A quit message can end the wait with the window still there; it then stays until the
  // process ends, and its handlers must stay valid.
  if (about_.destroyed) about_.window.reset();
}

void Application::CloseAbout() {
  if (!about_.window) return;
  about_.beingDestroyed = true;
  toolkit_.PostDeferredRequest(about_.window->window);
}

void Application::DestroyAbout() {
  // The owner is enabled first, so that the system activates it when the About window goes.
  EnableDisabledForAbout();
  toolkit_.DestroyWindow(about_.window->window);
}

void Application::EnableDisabledForAbout() {
  for (const AboutSession::Disabled& d : about_.disabled) {
    if (d.wasEnabled) toolkit_.EnableWindow(d.window, true);
  }
  about_.disabled.clear();
}

void Application::EndProgram(std::int32_t exitCode) {
  EndSequence();
  host_.ExitProcess(exitCode);
  std::abort();  // not reached: ExitProcess never returns
}

void Application::FatalError(std::string_view message, std::int32_t errorCode) {
  toolkit_.ShowErrorBox(lookup::GbkView(FatalErrorText(message, errorCode)),
                        lookup::GbkView(text::kErrorCaption));
  EndProgram(-1);
}

void Application::EndSequence() {
  // The program keeps no state of its own outside its windows and the values above, so there is
  // no release step to run before the files are closed.
  host_.CloseOpenFiles();
  if (comInitialized_) {
    host_.UninitializeCom();
    comInitialized_ = false;
  }
}

}  // namespace quwei::ui
