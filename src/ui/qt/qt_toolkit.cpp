#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <algorithm>

#include "ui/qt/accessibility.h"
#include "ui/qt/fonts.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/translations.h"
#include "ui/qt/widgets.h"

namespace quwei::ui::qt {
namespace {

const char kControlProperty[] = "quweiControl";

std::uintptr_t Id(Window w) {
  return static_cast<std::uintptr_t>(w);
}
std::uintptr_t Id(Control c) {
  return static_cast<std::uintptr_t>(c);
}

}  // namespace

struct QtToolkit::WindowRecord {
  Window handle = Window::None;
  QPointer<QWidget> widget;
  WindowEvents events;
  bool hidden = false;      // the application's hidden window
  bool destroying = false;  // DestroyWindow has run; the widget goes at the next chance
  QPoint outerPosition;     // where the frame goes, until the window system has placed it
  QSize outerSize;
  QMargins fitted;                // the frame the client size was last fitted to
  bool placed = false;            // shown with its real frame at its place
  QPointer<QWidget> lastFocused;  // the control of the window that last had the focus
};

struct QtToolkit::ControlRecord {
  Window window = Window::None;
  ControlKind kind = ControlKind::Button;
  QPointer<QWidget> widget;
};

// Sees every key press of the application before the widget it is meant for.
class QtToolkit::Filter final : public QObject {
 public:
  explicit Filter(QtToolkit& toolkit) : toolkit_(toolkit) {}

  bool eventFilter(QObject* watched, QEvent* event) noexcept override {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
      toolkit_.FollowSystemPalette();
      return false;
    }
    if (event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      lastRelease_ = {key->key(), key->timestamp()};
      return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // X11 repeats a held key as a release and a press of the same moment. Qt looks for the press
    // when it reads the release, and on a busy machine it has not come yet: such a press is a
    // repeat all the same. (A press made by hand never has its release's timestamp.)
    const bool repeat =
        key->isAutoRepeat() || (key->timestamp() != 0 && key->key() == lastRelease_.key &&
                                key->timestamp() == lastRelease_.timestamp);
    return toolkit_.OfferKey(static_cast<QWidget*>(watched), key->key(), key->modifiers(), repeat);
  }

 private:
  QtToolkit& toolkit_;
  struct {
    int key = 0;
    quint64 timestamp = 0;
  } lastRelease_;
};

QtToolkit::QtToolkit() : filter_(std::make_unique<Filter>(*this)) {
  // The program ends when the ui layer posts its quit; Qt's own rule would end it at the last
  // window closed, or earlier, at the last one hidden.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  InstallFontSubstitutions();
  InstallAccessibility();
  qtTranslations_ = InstallQtTranslations(QLocale::system());
  qApp->installEventFilter(filter_.get());
  QObject::connect(qApp, &QApplication::focusChanged, filter_.get(),
                   [this](QWidget*, QWidget* now) noexcept {
                     // Disabling a window takes the focus from its control before the window
                     // is deactivated; the control is reported at the deactivation all the same.
                     const Control control = ControlOfWidget(now);
                     if (control == Control::None) return;
                     if (WindowRecord* w = Find(Find(control)->window)) w->lastFocused = now;
                   });
}

QtToolkit::~QtToolkit() {
  qApp->removeEventFilter(filter_.get());
  // Deleting a window can activate another; nothing may reach the program any more.
  for (auto& [id, record] : windows_) record->events = WindowEvents{};
  for (auto& [id, record] : windows_) {
    if (!record->hidden && record->widget) delete record->widget.data();
  }
  for (auto& [id, record] : windows_) {
    if (record->widget) delete record->widget.data();
  }
  filter_.reset();  // with it the destruction reports still queued
}

void QtToolkit::FollowSystemPalette() {
  for (const auto& [id, record] : windows_) {
    if (auto* window = dynamic_cast<TopLevelWindow*>(record->widget.data())) {
      window->FollowSystemPalette();
    }
  }
}

QtToolkit::WindowRecord* QtToolkit::Find(Window window) const {
  const auto it = windows_.find(Id(window));
  return it == windows_.end() || !it->second->widget ? nullptr : it->second.get();
}

QtToolkit::ControlRecord* QtToolkit::Find(Control control) const {
  const auto it = controls_.find(Id(control));
  return it == controls_.end() || !it->second->widget ? nullptr : it->second.get();
}

QtToolkit::WindowRecord* QtToolkit::RecordOfWidget(const QWidget* topLevel) const {
  for (const auto& [id, record] : windows_) {
    if (record->widget == topLevel) return record.get();
  }
  return nullptr;
}

Control QtToolkit::ControlOfWidget(const QWidget* widget) const {
  for (; widget && !widget->isWindow(); widget = widget->parentWidget()) {
    const QVariant id = widget->property(kControlProperty);
    if (id.isValid()) {
      const auto control = static_cast<Control>(id.value<quintptr>());
      return Find(control) ? control : Control::None;
    }
  }
  return Control::None;
}

QWidget* QtToolkit::WidgetOf(Window window) const {
  const WindowRecord* record = Find(window);
  return record && !record->destroying ? record->widget.data() : nullptr;
}

QWidget* QtToolkit::WidgetOf(Control control) const {
  const ControlRecord* record = Find(control);
  return record && WidgetOf(record->window) ? record->widget.data() : nullptr;
}

Size QtToolkit::ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize size = screen->geometry().size();
  return {size.width(), size.height()};
}

Window QtToolkit::CreateHiddenWindow() {
  auto record = std::make_unique<WindowRecord>();
  record->handle = static_cast<Window>(nextHandle_++);
  record->hidden = true;
  auto* widget = new QWidget(nullptr, Qt::Window);
  widget->setAttribute(Qt::WA_QuitOnClose, false);
  // A native window that is never mapped, the parent widget of the windows it owns (which are
  // not disabled with the main window). For the window system they stand over the window they
  // are shown over (transient for it on X11), which keeps them off the taskbar.
  widget->winId();
  record->widget = widget;
  const Window handle = record->handle;
  windows_.emplace(Id(handle), std::move(record));
  return handle;
}

Window QtToolkit::CreateTopLevelWindow(const WindowSpec& params) {
  QWidget* owner = nullptr;
  if (params.owner != Window::None) {
    const WindowRecord* ownerRecord = Find(params.owner);
    if (!ownerRecord || ownerRecord->destroying) return Window::None;
    owner = ownerRecord->widget;
  }
  // Title bar, system menu and close box; no minimise or maximise box. A fixed size (below)
  // takes away the sizing border; the window stays movable.
  const Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint;
  auto* widget = new TopLevelWindow(owner, flags);
  widget->setWindowTitle(FromGbk(params.caption.view()));

  auto record = std::make_unique<WindowRecord>();
  const auto handle = static_cast<Window>(nextHandle_++);
  record->handle = handle;
  record->widget = widget;
  record->events = params.events;
  record->outerPosition = QPoint(params.position.x, params.position.y);
  record->outerSize = QSize(params.size.width, params.size.height);
  WindowRecord& r = *record;
  windows_.emplace(Id(handle), std::move(record));

  Connect(*widget, handle);

  widget->winId();  // the native window now, for the owner relation and the frame
  // Qt makes the owner (the hidden window, never mapped) the transient parent; the window
  // system keeps a window above, and places it with, the window it is shown over.
  if (const WindowRecord* over = Find(params.shownOver); over && !over->hidden) {
    widget->windowHandle()->setTransientParent(over->widget->windowHandle());
  }
  FitFrame(r);
  return handle;
}

void QtToolkit::Connect(TopLevelWindow& widget, Window handle) {
  widget.onCloseRequest = [this, handle](bool fromWindowSystem) noexcept {
    OnCloseBox(handle, fromWindowSystem);
  };
  widget.onActivated = [this, handle]() noexcept { OnActivated(handle); };
  widget.onDeactivated = [this, handle]() noexcept { OnDeactivated(handle); };
  widget.onFrameMayHaveChanged = [this, handle]() noexcept { OnFrameMayHaveChanged(handle); };
}

void QtToolkit::OnCloseBox(Window window, bool fromWindowSystem) {
  const WindowRecord* w = Find(window);
  // The close box of a disabled window is input like any other, and a disabled window takes
  // none.
  if (!w || (fromWindowSystem && !w->widget->isEnabled())) return;
  OnCloseRequest(window);
}

void QtToolkit::OnDeactivated(Window window) {
  const WindowRecord* w = Find(window);
  if (!w || w->destroying || !w->events.onDeactivated) return;
  w->events.onDeactivated(ControlOfWidget(w->lastFocused));
}

void QtToolkit::OnFrameMayHaveChanged(Window window) {
  WindowRecord* w = Find(window);
  if (!w || w->destroying || !w->widget->isVisible()) return;
  const QMargins frame = w->widget->windowHandle()->frameMargins();
  // Between its mapping and its framing a window reports no frame; a frame expected stays.
  if (frame != w->fitted && !frame.isNull()) {
    lastFrame_ = frame;
    FitFrame(*w);
    if (w->events.onFrameChanged) w->events.onFrameChanged();
  }
}

void QtToolkit::FitFrame(WindowRecord& record) {
  QWidget& widget = *record.widget;
  // The frame as the window system reports it; before the window manager has framed the
  // window, the last frame reported for any window (none on the first, and none where there
  // is no window manager).
  const QMargins known = widget.windowHandle()->frameMargins();
  const bool shown = widget.isVisible();
  const QMargins frame = shown || !known.isNull() ? known : lastFrame_;
  record.fitted = frame;
  const QSize client(record.outerSize.width() - frame.left() - frame.right(),
                     record.outerSize.height() - frame.top() - frame.bottom());
  if (widget.size() != client || widget.minimumSize() != client || widget.maximumSize() != client) {
    widget.setFixedSize(client);
  }
  if (!record.placed) {
    // A window's position is that of its frame. Qt places the frame itself once it knows the
    // frame; before, it places the client area, so the frame expected is added.
    QPoint position = record.outerPosition;
    if (known.isNull()) position += QPoint(frame.left(), frame.top());
    widget.move(position);
    // Placed once the window system has framed it: from then on the user moves it.
    record.placed = shown && !known.isNull();
  }
}

Size QtToolkit::OuterSize(Window window) {
  const WindowRecord* record = Find(window);
  if (!record) return {};
  const QSize client = record->widget->size();
  const QMargins& f = record->fitted;
  return {client.width() + f.left() + f.right(), client.height() + f.top() + f.bottom()};
}

void QtToolkit::SetOuterSize(Window window, Size size) {
  WindowRecord* record = Find(window);
  if (!record || record->hidden) return;
  record->outerSize = QSize(size.width, size.height);
  if (record->placed) {
    // Keeps the window's place: the frame's top-left corner where it is now.
    record->outerPosition = record->widget->frameGeometry().topLeft();
  }
  FitFrame(*record);
}

Size QtToolkit::FrameSize(Window window) {
  const WindowRecord* record = Find(window);
  if (!record) return {};
  const QMargins& f = record->fitted;
  return {f.left() + f.right(), f.top() + f.bottom()};
}

void QtToolkit::PlaceWindow(Window window, Point position, Size size) {
  WindowRecord* record = Find(window);
  if (!record || record->hidden) return;
  record->outerSize = QSize(size.width, size.height);
  record->outerPosition = QPoint(position.x, position.y);
  FitFrame(*record);
  // Before it is placed, FitFrame has put it there. Placed, it is moved by its client area
  // (the one geometry every platform takes at once), inside the frame it was fitted to.
  if (record->placed) {
    const QMargins& f = record->fitted;
    record->widget->setGeometry(
        QRect(record->outerPosition + QPoint(f.left(), f.top()), record->widget->size()));
  }
}

Font QtToolkit::MakeFont(const FontSpec& params) {
  fonts_.push_back(QFontFor(params));
  return static_cast<Font>(fonts_.size());
}

Control QtToolkit::CreateControl(Window window, const ControlSpec& params) {
  WindowRecord* parent = Find(window);
  if (!parent || parent->hidden || parent->destroying) return Control::None;
  const auto fontIndex = static_cast<std::size_t>(params.font);
  const QFont font = params.font == Font::DefaultGui || fontIndex > fonts_.size()
                         ? DefaultGuiFont()
                         : fonts_[fontIndex - 1];
  QWidget* widget = nullptr;
  switch (params.kind) {
    case ControlKind::EditBox: {
      auto* box = new EditBox(parent->widget, params, font);
      auto* window = dynamic_cast<TopLevelWindow*>(parent->widget.data());
      if (params.scrollsWithWindowKeys && window) window->scrolledByKeys = box;
      widget = box;
      break;
    }
    case ControlKind::Label:
      widget = new Label(parent->widget, params, font);
      break;
    case ControlKind::Button:
      widget = new Button(parent->widget, params, font);
      break;
  }
  const auto handle = static_cast<Control>(nextHandle_++);
  widget->setObjectName(
      QString::fromUtf8(params.name.data(), static_cast<qsizetype>(params.name.size())));
  widget->setProperty(kControlProperty, QVariant::fromValue<quintptr>(Id(handle)));
  if (!params.accessibleName.empty())
    widget->setAccessibleName(FromGbk(params.accessibleName.view()));
  widget->setGeometry(params.position.x, params.position.y, params.size.width, params.size.height);
  widget->hide();  // until ShowControl
  auto record = std::make_unique<ControlRecord>();
  record->window = window;
  record->kind = params.kind;
  record->widget = widget;
  controls_.emplace(Id(handle), std::move(record));
  return handle;
}

void QtToolkit::StackControls(Window, std::span<const Control> topToBottom) {
  for (auto it = topToBottom.rbegin(); it != topToBottom.rend(); ++it) {
    if (const ControlRecord* record = Find(*it)) record->widget->raise();
  }
}

void QtToolkit::ShowControl(Control control) {
  if (const ControlRecord* record = Find(control)) record->widget->show();
}

void QtToolkit::ShowWindow(Window window) {
  const WindowRecord* record = Find(window);
  if (!record || record->hidden || record->destroying) return;
  record->widget->show();
  record->widget->raise();
  record->widget->activateWindow();
}

lookup::GbkText QtToolkit::ControlText(Control control) {
  const ControlRecord* record = Find(control);
  if (!record) return {};
  switch (record->kind) {
    case ControlKind::EditBox:
      return static_cast<const EditBox*>(record->widget.data())->Text();
    case ControlKind::Label:
      return ToGbk(static_cast<const Label*>(record->widget.data())->Text());
    case ControlKind::Button:
      return ToGbk(static_cast<const QPushButton*>(record->widget.data())->text());
  }
  return {};
}

void QtToolkit::SetControlText(Control control, lookup::GbkView text) {
  const ControlRecord* record = Find(control);
  if (!record) return;
  switch (record->kind) {
    case ControlKind::EditBox:
      static_cast<EditBox*>(record->widget.data())->SetText(text.view());
      break;
    case ControlKind::Label:
      static_cast<Label*>(record->widget.data())->SetText(FromGbk(text.view()));
      break;
    case ControlKind::Button:
      static_cast<QPushButton*>(record->widget.data())->setText(FromGbk(text.view()));
      break;
  }
}

Control QtToolkit::FocusedControl() {
  const Control control = ControlOfWidget(QApplication::focusWidget());
  return WidgetOf(control) ? control : Control::None;
}

void QtToolkit::SetFocus(Control control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  // Moved by Tab or Shift+Tab, the focus shows as it does after a keyboard move.
  Qt::FocusReason reason = Qt::OtherFocusReason;
  if (keyInProgress_ == Key::Tab) reason = Qt::TabFocusReason;
  if (keyInProgress_ == Key::ShiftTab) reason = Qt::BacktabFocusReason;
  widget->setFocus(reason);
}

bool QtToolkit::OfferKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers,
                         bool autoRepeat) {
  WindowRecord* record = RecordOfWidget(receiver->window());
  if (!record || record->hidden || record->destroying) return false;
  // A disabled window takes no key, as it takes no click: dropped before anything acts on it
  // (the window system can still give it the keyboard focus, by a click or a window manager).
  if (!record->widget->isEnabled()) return true;
  const Qt::KeyboardModifiers others = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  std::optional<Key> offered;
  if (key == Qt::Key_Backtab && !others) {
    offered = Key::ShiftTab;
  } else if (key == Qt::Key_Tab && !others) {
    offered = modifiers & Qt::ShiftModifier ? Key::ShiftTab : Key::Tab;
  } else if (key == Qt::Key_Escape && !others) {
    offered = autoRepeat ? Key::EscapeRepeat : Key::Escape;
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    offered = autoRepeat ? Key::CtrlEnterRepeat : Key::CtrlEnter;
  } else if (key == Qt::Key_F4 && others == Qt::AltModifier) {
    // Alt+F4 is the system menu's Close. A window manager usually takes it before the program
    // sees it; without one this keeps it working. Held down, it closes one window, as Esc does.
    if (!autoRepeat) OnCloseRequest(record->handle);
    return true;
  }
  if (!offered || !record->events.onKey) return false;
  keyInProgress_ = offered;
  const bool taken = record->events.onKey(*offered);
  keyInProgress_.reset();
  return taken;
}

void QtToolkit::OnCloseRequest(Window window) {
  const WindowRecord* record = Find(window);
  if (!record || record->hidden || record->destroying) return;
  if (record->events.onCloseRequest) record->events.onCloseRequest();
}

void QtToolkit::OnActivated(Window window) {
  const WindowRecord* record = Find(window);
  if (!record || record->destroying) return;
  // A click on a window under the failure box activates that window (an X window manager does
  // it, Qt does not refuse it), and the box would wait for Enter and Esc that go elsewhere: the
  // activation goes on to the box, as Windows gives it to a message box.
  if (failureBox_ && failureBox_->isVisible() && failureBox_->parentWidget() == record->widget) {
    failureBox_->raise();
    failureBox_->activateWindow();
    return;
  }
  if (record->widget->isEnabled()) {
    std::erase(activation_, window);
    activation_.push_back(window);
  }
  if (record->events.onActivated) record->events.onActivated();
}

void QtToolkit::ActivateWindow(Window window) {
  const WindowRecord* record = Find(window);
  if (!record || record->hidden || record->destroying) return;
  record->widget->raise();
  record->widget->activateWindow();
}

void QtToolkit::ActivateAnotherWindow(Window except) {
  for (auto it = activation_.rbegin(); it != activation_.rend(); ++it) {
    const WindowRecord* record = Find(*it);
    if (*it == except || !record || record->destroying) continue;
    if (record->widget->isVisible() && record->widget->isEnabled()) {
      record->widget->activateWindow();
      return;
    }
  }
}

void QtToolkit::RequestClose(Window window) {
  OnCloseRequest(window);
}

void QtToolkit::DestroyWindow(Window window) {
  WindowRecord* record = Find(window);
  if (!record || record->destroying) return;
  record->destroying = true;
  QWidget* widget = record->widget;
  const bool wasActive = widget->isActiveWindow();
  widget->hide();
  // The window system would activate the next window; not every platform does it for us.
  if (wasActive) ActivateAnotherWindow(window);
  // Deleted when the event that destroyed it is over (the handler that asked for it may be
  // one of the window's own), and reported after it is gone.
  QObject::connect(
      widget, &QObject::destroyed, filter_.get(),
      [this, window]() noexcept { OnDestroyed(window); }, Qt::QueuedConnection);
  widget->deleteLater();
}

void QtToolkit::OnDestroyed(Window window) {
  const auto it = windows_.find(Id(window));
  if (it == windows_.end()) return;
  const std::unique_ptr<WindowRecord> record = std::move(it->second);
  windows_.erase(it);
  std::erase_if(controls_, [window](const auto& entry) { return entry.second->window == window; });
  std::erase(activation_, window);
  if (record->events.onDestroyed) record->events.onDestroyed();
  for (const Wait& wait : waits_) {
    if (wait.window == window) wait.loop->exit(0);
  }
}

void QtToolkit::PostDeferredRequest(Window window) {
  const WindowRecord* record = Find(window);
  if (!record || record->destroying) return;
  // The request is queued on the widget, so that Qt drops it if the widget is deleted first.
  QMetaObject::invokeMethod(
      record->widget.data(),
      [this, window]() noexcept {
        const WindowRecord* w = Find(window);
        if (!w || w->destroying) return;  // a window being destroyed takes no more requests
        if (w->events.onDeferredRequest) w->events.onDeferredRequest();
      },
      Qt::QueuedConnection);
}

void QtToolkit::EnableWindow(Window window, bool enable) {
  const WindowRecord* record = Find(window);
  if (!record || record->destroying) return;
  record->widget->setEnabled(enable);
}

bool QtToolkit::IsWindowEnabled(Window window) {
  const WindowRecord* record = Find(window);
  return record && !record->destroying && record->widget->isEnabled();
}

int QtToolkit::RunEventLoop() {
  if (!quit_) {
    QEventLoop loop;
    loops_.push_back(&loop);
    loop.exec();
    std::erase(loops_, &loop);
  }
  const int code = quit_.value_or(0);
  quit_.reset();
  return code;
}

void QtToolkit::PostQuit(int exitCode) {
  quit_ = exitCode;
  // Every loop running stops; RunUntilDestroyed returns, and RunEventLoop takes the code.
  for (QEventLoop* loop : loops_) loop->exit(exitCode);
}

void QtToolkit::RunUntilDestroyed(Window window) {
  if (!Find(window) || quit_) return;
  QEventLoop loop;
  loops_.push_back(&loop);
  waits_.push_back({window, &loop});
  loop.exec();
  std::erase_if(waits_, [&loop](const Wait& wait) { return wait.loop == &loop; });
  std::erase(loops_, &loop);
}

void QtToolkit::ShowErrorBox(lookup::GbkView text, lookup::GbkView caption) {
  QString message = FromGbk(text.view());
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, FromGbk(caption.view()), message, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  // The box ends the program, out of memory as often as not: the other windows are not painted
  // while it is up. (Qt's painting can need threads then, and waits for ever for a thread that
  // could not be made.)
  std::vector<QPointer<QWidget>> suspended;
  for (const auto& [id, record] : windows_) {
    if (record->widget && record->widget->updatesEnabled()) {
      record->widget->setUpdatesEnabled(false);
      suspended.emplace_back(record->widget);
    }
  }
  box.exec();
  for (const QPointer<QWidget>& widget : suspended) {
    if (widget) widget->setUpdatesEnabled(true);
  }
}

void QtToolkit::ShowFailureBox(Window owner, lookup::GbkView text, lookup::Utf8PathView path,
                               lookup::GbkView caption, BoxKind kind) {
  // Parented to the window it is about, and modal to it through Qt's blocking of input, never by
  // disabling: a disabled window would disable the box with it.
  const WindowRecord* record = Find(owner);
  QWidget* parent =
      record && !record->hidden && !record->destroying ? record->widget.data() : nullptr;
  const QString message =
      FromGbk(text.view()) +
      QString::fromUtf8(path.view().data(), static_cast<qsizetype>(path.view().size()));
  const QMessageBox::Icon icon =
      kind == BoxKind::kInformation ? QMessageBox::Information : QMessageBox::Critical;
  QMessageBox box(icon, FromGbk(caption.view()), message, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  // The path, to be found in a file manager or a terminal: selected and copied with the mouse
  // and the keyboard. Enter and Esc still close the box, whatever has the focus in it.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // Qt makes a box modal to one window a sheet, which Wayland gives no frame: no title bar and no
  // caption. It is a dialog, framed as the About window is.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  failureBox_ = &box;
  box.exec();
  failureBox_ = nullptr;
  // The window system would give the activation back to the owner; not every platform does
  // (offscreen, X without a window manager).
  const WindowRecord* after = Find(owner);
  if (after && after->widget == parent && parent && !after->destroying) parent->activateWindow();
}

void QtToolkit::StartTimer(int milliseconds, std::function<void()> onTimeout) {
  // The toolkit's own object is the context, so that a timer still pending when the toolkit goes
  // never fires.
  QTimer::singleShot(milliseconds, &timerContext_,
                     [onTimeout = std::move(onTimeout)]() noexcept { onTimeout(); });
}

void QtToolkit::SetBusyPointer(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  // The work it is shown for takes no events until it is over, and the window system must see
  // the pointer now. X11 is told at once. Wayland's requests go out from the event loop: the
  // events other than input run here. Input waits for the end of the work (QGuiApplication::sync
  // would take it now, and a second click would start the same work inside the first).
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

}  // namespace quwei::ui::qt
