/*
 * Simulates a window system in memory, so tests can compare the order of calls in `log` and
 * inspect the state they leave. Windows, controls and fonts are map entries under handles from one
 * counter, and a destroyed window keeps its entry with a flag, so its handle can still be looked
 * up. Posted requests, system activations and scripted input wait in three queues. RunEventLoop
 * and RunUntilDestroyed both feed on them through TakeOne, so a nested loop shares the outer
 * loop's events and pending quit. Handlers run synchronously and may call back in, which is why
 * much state changes before they are called.
 */
#include "ui/fake_toolkit.h"

#include <algorithm>
#include <utility>

#include "ui/texts.h"

namespace quwei::ui::testing {
namespace {

std::string Str(Point p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}
std::string Str(Size s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

}  // namespace

// The name comes from the caption alone, so two windows with the same caption log alike, and a
// destroyed window is still named as before.
std::string FakeToolkit::NameOf(Window w) const {
  if (w == Window::None) return "none";
  const auto it = windows.find(w);
  if (it == windows.end()) return "?";
  if (it->second.params.caption.view() == text::kMainCaption) return "main";
  if (it->second.params.caption.view() == text::kAboutCaption) return "about";
  if (it->second.params.caption.empty()) return "hidden";
  return "window";
}

// A handle without an entry gives "none" instead of throwing, so SetFocus can log such a handle
// too.
std::string FakeToolkit::NameOf(Control c) const {
  const auto it = controls.find(c);
  if (it == controls.end()) return "none";
  return NameOf(it->second.parent) + "." + std::string(it->second.params.name);
}

// Counts from the back: with 11 controls, index 0 gives element 10 and index 10 gives element 0.
// Index 11 wraps below zero, and at() throws.
Control FakeToolkit::Named(Window w, std::size_t layoutIndex) const {
  const auto& cs = windows.at(w).controls;  // in creation order: the last layout row first
  return cs.at(cs.size() - 1 - layoutIndex);
}

// DestroyWindow leaves active_ as it was, so the destroyed flag is checked here. After the active
// window is destroyed this gives None until another window is activated.
Window FakeToolkit::Active() const {
  return active_ != Window::None && !windows.at(active_).destroyed ? active_ : Window::None;
}

// A click on a disabled or destroyed window is dropped without a log line. The handler may destroy
// its own window, because DestroyWindow erases no entry and `s` stays valid.
void FakeToolkit::Click(Control c) {
  const ControlState& s = controls.at(c);
  if (!windows.at(s.parent).enabled || windows.at(s.parent).destroyed) return;
  log.push_back("user: click " + NameOf(c));
  if (s.params.onClick) s.params.onClick();
}

void FakeToolkit::Press(Key key) {
  const Window w = Active();
  if (w == Window::None || !windows.at(w).enabled) return;
  Offer(w, key);
}

bool FakeToolkit::Offer(Window w, Key key) {
  // This initial value is also the name for Key::Escape, whose case just breaks.
  const char* name = "Esc";
  switch (key) {
    case Key::Tab:
      name = "Tab";
      break;
    case Key::ShiftTab:
      name = "Shift+Tab";
      break;
    case Key::Escape:
      break;
    case Key::EscapeRepeat:
      name = "Esc (repeat)";
      break;
    case Key::CtrlEnter:
      name = "Ctrl+Enter";
      break;
    case Key::CtrlEnterRepeat:
      name = "Ctrl+Enter (repeat)";
      break;
  }
  log.push_back(std::string("user: key ") + name);
  // A copy: the handler may destroy the window.
  const auto onKey = windows.at(w).params.events.onKey;
  return onKey && onKey(key);
}

// Only reports the wish to close; the handler decides whether DestroyWindow follows. Unlike
// RequestClose, it is ignored while the window is disabled.
void FakeToolkit::CloseBox(Window w) {
  if (!windows.at(w).enabled || windows.at(w).destroyed) return;
  log.push_back("user: close box " + NameOf(w));
  if (windows.at(w).params.events.onCloseRequest) windows.at(w).params.events.onCloseRequest();
}

void FakeToolkit::Type(Control c, std::string_view text) {
  ControlState& s = controls.at(c);
  if (!windows.at(s.parent).enabled || s.params.readOnly) return;
  s.text.append(text);
}

Size FakeToolkit::ScreenSize() {
  log.push_back("ScreenSize");
  return screen;
}

Window FakeToolkit::CreateHiddenWindow() {
  const auto w = static_cast<Window>(next_++);
  windows[w].params.caption = lookup::GbkView("");
  log.push_back("CreateHiddenWindow");
  return w;
}

Window FakeToolkit::CreateTopLevelWindow(const WindowSpec& params) {
  // Failed attempts count too and are logged before the check below. With failTopLevelWindowNumber
  // at 2, the first and third calls succeed; its default 0 matches no call, as counting starts at
  // 1.
  const int thisOne = ++topLevelCount_;
  const std::string what =
      "CreateTopLevelWindow " + std::string(params.caption.view()) + " at " + Str(params.position) +
      " size " + Str(params.size) + " owner " + NameOf(params.owner) +
      (params.shownOver == Window::None ? "" : " over " + NameOf(params.shownOver));
  log.push_back(what);
  if (thisOne == failTopLevelWindowNumber) return Window::None;
  const auto w = static_cast<Window>(next_++);
  WindowState& s = windows[w];
  s.params = params;
  // params.size keeps the size asked for, while OuterSize reports this one, so a test can make the
  // two differ.
  s.outer = sizeAsCreated.value_or(params.size);
  s.position = params.position;
  s.frame = frame;
  return w;
}

Size FakeToolkit::OuterSize(Window window) {
  return windows.at(window).outer;
}

void FakeToolkit::SetOuterSize(Window window, Size size) {
  log.push_back("SetOuterSize " + NameOf(window) + " " + Str(size));
  windows.at(window).outer = size;
}

Size FakeToolkit::FrameSize(Window window) {
  return windows.at(window).frame;
}

void FakeToolkit::PlaceWindow(Window window, Point position, Size size) {
  log.push_back("PlaceWindow " + NameOf(window) + " at " + Str(position) + " size " + Str(size));
  windows.at(window).position = position;
  windows.at(window).outer = size;
}

void FakeToolkit::Reframe(Window w, Size newFrame) {
  log.push_back("user: reframe " + NameOf(w) + " " + Str(newFrame));
  WindowState& s = windows.at(w);
  // Stored before the handler runs, so a FrameSize call from inside it gets the new frame. The
  // outer size is left for the handler to adjust.
  s.frame = newFrame;
  if (s.params.events.onFrameChanged) s.params.events.onFrameChanged();
}

Font FakeToolkit::MakeFont(const FontSpec& params) {
  const auto f = static_cast<Font>(next_++);
  fonts[f] = params;
  return f;
}

Control FakeToolkit::CreateControl(Window window, const ControlSpec& params) {
  const auto c = static_cast<Control>(next_++);
  // The entry must exist before NameOf(c) below, which looks up the control's parent and name in
  // it.
  controls[c] = {window, params, lookup::GbkText(params.text.view()), false};
  windows.at(window).controls.push_back(c);
  log.push_back("CreateControl " + NameOf(c));
  return c;
}

void FakeToolkit::StackControls(Window window, std::span<const Control> topToBottom) {
  std::string line = "StackControls " + NameOf(window) + ":";
  for (Control c : topToBottom) line += " " + std::string(controls.at(c).params.name);
  log.push_back(line);
}

void FakeToolkit::ShowControl(Control control) {
  controls.at(control).visible = true;
}

void FakeToolkit::ShowWindow(Window window) {
  log.push_back("ShowWindow " + NameOf(window));
  windows.at(window).visible = true;
  Activate(window);
}

void FakeToolkit::ActivateWindow(Window window) {
  log.push_back("ActivateWindow " + NameOf(window));
  Activate(window);
}

// Activates at once, in a fixed order: the old window's onDeactivated runs while Active() still
// gives the old window, then the state switches, then onActivated runs and may set the focus.
// Activating the window that is already active calls no handler.
void FakeToolkit::Activate(Window w) {
  const Window before = Active();
  if (before == w) return;
  WindowState& s = windows.at(w);
  if (before != Window::None) {
    const WindowState& b = windows.at(before);
    // The focus is passed on only if it lies in the window being left; otherwise the handler gets
    // Control::None.
    const bool inBefore = std::ranges::find(b.controls, focus) != b.controls.end();
    if (b.params.events.onDeactivated)
      b.params.events.onDeactivated(inBefore ? focus : Control::None);
  }
  // Erasing first moves the window to the end without a duplicate: {1, 2, 3} becomes {2, 3, 1}
  // when 1 is activated.
  std::erase(activation_, w);
  activation_.push_back(w);
  active_ = w;
  // The window itself has the focus now, until its handler gives it to a control.
  if (std::ranges::find(s.controls, focus) == s.controls.end()) focus = Control::None;
  if (s.params.events.onActivated) s.params.events.onActivated();
}

lookup::GbkText FakeToolkit::ControlText(Control control) {
  return controls.at(control).text;
}

void FakeToolkit::SetControlText(Control control, lookup::GbkView text) {
  log.push_back("SetControlText " + NameOf(control));
  controls.at(control).text = lookup::GbkText(text.view());
}

Control FakeToolkit::FocusedControl() {
  return focus;
}

void FakeToolkit::SetFocus(Control control) {
  log.push_back("SetFocus " + NameOf(control));
  focus = control;
}

void FakeToolkit::RequestClose(Window window) {
  log.push_back("RequestClose " + NameOf(window));
  if (windows.at(window).params.events.onCloseRequest)
    windows.at(window).params.events.onCloseRequest();
}

void FakeToolkit::DestroyWindow(Window window) {
  log.push_back("DestroyWindow " + NameOf(window));
  WindowState& s = windows.at(window);
  // A repeated call is logged but goes no further, so onDestroyed runs once, even if that handler
  // calls DestroyWindow again.
  if (s.destroyed) return;
  s.destroyed = true;
  s.visible = false;
  // Must be read before the erase below. With {1, 2}, destroying 2 queues the activation of 1,
  // while destroying 1 queues nothing.
  const bool wasActive = !activation_.empty() && activation_.back() == window;
  std::erase(activation_, window);
  // The system activates the next window, an event of its own.
  if (wasActive && !activation_.empty()) activations_.push_back(activation_.back());
  if (s.params.events.onDestroyed) s.params.events.onDestroyed();
}

void FakeToolkit::PostDeferredRequest(Window window) {
  log.push_back("PostDeferredRequest " + NameOf(window));
  posted_.push_back(window);
}

void FakeToolkit::EnableWindow(Window window, bool enable) {
  log.push_back("EnableWindow " + NameOf(window) + (enable ? " true" : " false"));
  windows.at(window).enabled = enable;
}

bool FakeToolkit::IsWindowEnabled(Window window) {
  log.push_back("IsWindowEnabled " + NameOf(window));
  return windows.at(window).enabled;
}

// Posted requests go before activations, and activations before input. The result tells whether an
// entry was taken, not whether a handler ran: an entry for a destroyed window is dropped and still
// gives true.
bool FakeToolkit::TakeOne() {
  if (!posted_.empty()) {
    const Window w = posted_.front();
    posted_.pop_front();
    const WindowState& s = windows.at(w);
    if (!s.destroyed && s.params.events.onDeferredRequest) s.params.events.onDeferredRequest();
    return true;
  }
  if (!activations_.empty()) {
    const Window w = activations_.front();
    activations_.pop_front();
    if (!windows.at(w).destroyed) Activate(w);
    return true;
  }
  if (!input.empty()) {
    // Taken out of the queue before it runs, because the action may enter a nested loop that calls
    // TakeOne and would otherwise start the same action again.
    std::function<void()> action = std::move(input.front());
    input.pop_front();
    action();
    return true;
  }
  return false;
}

int FakeToolkit::RunEventLoop() {
  log.push_back("RunEventLoop");
  while (!quit_) {
    // A real loop would wait here for ever; with every queue empty, this one sets `starved` and
    // returns so that the test can end.
    if (!TakeOne()) {
      starved = true;
      return 12345;
    }
  }
  const int code = *quit_;
  // Cleared so that the next loop doesn't end at once on a quit already used.
  quit_.reset();
  log.push_back("RunEventLoop ends " + std::to_string(code));
  return code;
}

void FakeToolkit::PostQuit(int exitCode) {
  log.push_back("PostQuit " + std::to_string(exitCode));
  quit_ = exitCode;
}

void FakeToolkit::RunUntilDestroyed(Window window) {
  log.push_back("RunUntilDestroyed " + NameOf(window));
  // A pending quit ends this loop but stays set, so the outer RunEventLoop sees it as well. The
  // check comes between events, so the current handler always finishes first.
  while (!windows.at(window).destroyed && !quit_) {
    if (!TakeOne()) {
      starved = true;
      return;
    }
  }
  log.push_back("RunUntilDestroyed ends");
}

void FakeToolkit::ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) {
  log.push_back("ShowErrorBox " + std::string(caption.view()) + " | " + std::string(text.view()));
}

void FakeToolkit::ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView path,
                                 lookup::GbkView caption, BoxKind kind) {
  log.push_back("ShowFailureBox " + NameOf(owner));
  // Keeps `busy` as it is when the box opens, before the action below can change it.
  failureBoxes.push_back({owner, lookup::GbkText(text.view()), std::string(path.view()),
                          lookup::GbkText(caption.view()), busy, kind});
  // A box runs a loop of its own: a timer due meanwhile fires inside it.
  if (whileBoxShown) {
    // Emptied before the call, so a further failure box opened by the action doesn't run it again.
    const std::function<void()> action = std::exchange(whileBoxShown, {});
    action();
  }
}

// The delay is only logged. FireTimers runs the callbacks in the order they were started, whatever
// their delays.
void FakeToolkit::StartTimer(int milliseconds, std::function<void()> onTimeout) {
  log.push_back("StartTimer " + std::to_string(milliseconds));
  timers.push_back(std::move(onTimeout));
}

int FakeToolkit::FireTimers() {
  std::vector<std::function<void()>> due;
  // The swap leaves `timers` empty, so a timer started by a callback waits for the next call. With
  // two pending and one starting another, this returns 2 and leaves one.
  due.swap(timers);
  for (const std::function<void()>& timer : due) timer();
  return static_cast<int>(due.size());
}

void FakeToolkit::SetBusyPointer(bool on) {
  log.push_back(std::string("SetBusyPointer ") + (on ? "true" : "false"));
  busy = on;
}

}  // namespace quwei::ui::testing
