// The widgets of the Qt backend: the top-level window with its fixed frame, the edit box with
// Windows' text and line-break semantics, and the label that paints itself.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "lookup/text.h"
#include "ui/qt/own_breaks.h"
#include "ui/toolkit.h"

namespace quwei::ui::qt {

class EditBox;
class LineWrapper;

// Every event handler and slot of the backend is noexcept: nothing may unwind through Qt's
// frames, so an exception that reaches one is a fault of ours and the process stops, as it does
// in the Win32 window procedure. Memory for a text that cannot be had never gets that far: it
// ends through the out-of-memory path first (WithTextMemory).

// A top-level window. It never closes itself: a close request (close box, Alt+F4 through the
// window manager) goes to onCloseRequest, whose handler destroys the window.
class TopLevelWindow final : public QWidget {
 public:
  TopLevelWindow(QWidget* parent, Qt::WindowFlags flags);

  std::function<void(bool fromWindowSystem)> onCloseRequest;
  std::function<void()> onActivated;
  std::function<void()> onDeactivated;
  std::function<void()> onFrameMayHaveChanged;  // after events that follow a change of frame
  // The box that the keys scrolling text scroll, when no control of the window took them.
  QPointer<EditBox> scrolledByKeys;

  // Takes the system's palette, with the disabled colours those of an enabled window; at
  // creation, and again whenever the system's palette changes (the palette set is the window's
  // own, which Qt does not replace).
  void FollowSystemPalette();

 protected:
  void closeEvent(QCloseEvent* event) noexcept override;
  bool event(QEvent* event) noexcept override;
  void keyPressEvent(QKeyEvent* event) noexcept override;
};

// A multi-line edit box: wrapped at its right edge, scrolled by itself, no length limit.
// Its text, as the logic reads it, has CR LF for every line break.
class EditBox final : public QPlainTextEdit {
 public:
  EditBox(QWidget* parent, const ControlSpec& params, const QFont& font);

  lookup::GbkText Text() const;
  void SetText(std::string_view gbk);

  // Scrolls the box for a key that scrolls text (Up, Down, Page Up, Page Down, Home, End); false
  // for any other key.
  bool ScrollFor(const QKeyEvent& key);

  // How the box breaks its lines: itself (read-only boxes, see line_wrap.h) or Qt's layout.
  bool BreaksLinesItself() const { return breaksLinesItself_; }
  qreal LineWidth() const;

  // For screen readers, the text as the user sees it (see own_breaks.h).
  int VisibleOffset(int position) const;   // of a document position
  int DocumentPosition(int offset) const;  // of the character at `offset`, past an own break
  int VisibleLength() const { return VisibleOffset(document()->characterCount() - 1); }
  QString VisibleTextBetween(int fromOffset, int toOffset) const;

 protected:
  void keyPressEvent(QKeyEvent* event) noexcept override;
  QMimeData* createMimeDataFromSelection() const noexcept override;
  void resizeEvent(QResizeEvent* event) noexcept override;
  void changeEvent(QEvent* event) noexcept override;
  bool event(QEvent* event) noexcept override;

 private:
  // The text between two document positions as the user sees it, line breaks as `lineBreak`.
  QString VisibleText(int from, int to, QStringView lineBreak) const;
  OwnBreakMap Visible() const;
  void StepOverOwnBreak(int before, bool select);
  void Refill();
  void FillToLineWidth();
  bool TextFits();

  const bool breaksLinesItself_;
  const bool wrapsOnlyAtSpaces_;
  const bool raisedBorder_;
  const bool barWhenLonger_;  // a scroll bar only while the text is longer than the box
  bool refilling_ = false;
  qreal filledWidth_ = -1;
  // What SetText was given: what Text() reads while the document is unchanged since, and what a
  // box that breaks its lines itself refills from after a change of width, converted again a
  // paragraph at a time (held once, in code page 936, not also whole in UTF-16).
  lookup::GbkText setText_;
  qsizetype sourceLength_ = 0;  // its length in UTF-16
  bool setTextValid_ = false;
  bool filling_ = false;
};

// A push button that is never a default button: Enter does nothing, the space bar clicks it, and
// the arrow keys do not move the focus (Qt would move it along its own focus chain).
class Button final : public QPushButton {
 public:
  Button(QWidget* parent, const ControlSpec& params, const QFont& font);

 protected:
  void keyPressEvent(QKeyEvent* event) noexcept override;
};

// A label: fills its area with its background, then draws its text in one line, left-aligned,
// vertically centred, over a transparent background.
class Label final : public QWidget {
 public:
  Label(QWidget* parent, const ControlSpec& params, const QFont& font);
  QString Text() const { return text_; }
  void SetText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) noexcept override;
  void changeEvent(QEvent* event) noexcept override;

 private:
  QString text_;
  // Kept as given: the face colour is the system's at the time of painting.
  Colour textColour_, background_;
};

QColor ToQColor(const Colour& colour);

}  // namespace quwei::ui::qt
