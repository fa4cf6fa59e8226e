// The Qt 6 Widgets backend of the window toolkit (ui/toolkit.h). It performs the operations and
// reports the events; what they mean to the program (tab order, Esc, the modal bookkeeping,
// the quit rule) is decided in ui/. Text crosses this edge as GBK, converted to and from
// UTF-16 with the Windows mapping of code page 936.
// Needs a QApplication for its whole life; makes Qt leave the ending of the program to it.
#pragma once

#include <QEventLoop>
#include <QMargins>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/toolkit.h"

namespace quwei::ui::qt {

class TopLevelWindow;

class QtToolkit final : public Toolkit {
 public:
  QtToolkit();
  // Deletes the windows still there without reporting their destruction: the Application that
  // used this toolkit may be gone already.
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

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
  void SetBusyPointer(bool busy) override;

  // The widgets behind the handles, for the tests and the benchmarks; null once gone.
  QWidget* WidgetOf(Window window) const;
  QWidget* WidgetOf(Control control) const;

 private:
  struct WindowRecord;
  struct ControlRecord;
  class Filter;

  WindowRecord* Find(Window window) const;
  ControlRecord* Find(Control control) const;
  WindowRecord* RecordOfWidget(const QWidget* topLevel) const;
  Control ControlOfWidget(const QWidget* widget) const;

  // Hands the window's events to the handlers below; each finds the window again by `handle`,
  // as it may be gone by the time an event comes.
  void Connect(TopLevelWindow& widget, Window handle);
  void OnCloseBox(Window window, bool fromWindowSystem);
  void OnCloseRequest(Window window);
  void OnActivated(Window window);
  void OnDeactivated(Window window);
  void OnFrameMayHaveChanged(Window window);
  void OnDestroyed(Window window);
  void FitFrame(WindowRecord& record);
  void ActivateAnotherWindow(Window except);
  bool OfferKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
  void FollowSystemPalette();

  std::uintptr_t nextHandle_ = 1;
  std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows_;
  std::map<std::uintptr_t, std::unique_ptr<ControlRecord>> controls_;
  std::vector<QFont> fonts_;        // Font n is fonts_[n - 1]
  std::vector<Window> activation_;  // enabled when activated, most recently activated last
  QMargins lastFrame_;  // the frame the window system last reported, for the next window
  std::unique_ptr<Filter> filter_;
  std::optional<Key> keyInProgress_;             // the key whose handling is under way
  std::unique_ptr<QTranslator> qtTranslations_;  // Qt's own texts in the system's language
  QPointer<QMessageBox> failureBox_;             // the failure box while it is shown

  std::vector<QEventLoop*> loops_;  // the loops running, innermost last
  std::optional<int> quit_;         // a quit posted and not yet taken by RunEventLoop
  struct Wait {
    Window window;
    QEventLoop* loop;
  };
  std::vector<Wait> waits_;
  QObject timerContext_;  // StartTimer's timers go with it
};

}  // namespace quwei::ui::qt
