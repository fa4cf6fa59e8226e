#include "ui/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "ui/qt/widgets.h"

namespace quwei::ui::qt {
namespace {

// Qt calls these from its own frames (the AT-SPI bridge's D-Bus handlers): noexcept, as the
// backend's event handlers are, so that nothing unwinds through them.

// A label's text as a name: drawn with mnemonics, so "&&" is an "&" and a single "&" is none.
QString WithoutMnemonics(const QString& text) {
  QString name;
  name.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    name += text[i];
  }
  return name;
}

// The painted label: static text named by its text, never focused (its focus policy says so).
class LabelAccessible final : public QAccessibleWidget {
 public:
  explicit LabelAccessible(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const noexcept override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return WithoutMnemonics(static_cast<const Label*>(widget())->Text());
    }
    return QAccessibleWidget::text(t);
  }
};

// A top-level window: the main window a frame, an owned window (the About window, always shown
// modally) a modal dialog; both named by their captions, as Qt names windows.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(TopLevelWindow* window)
      : QAccessibleWidget(window, window->windowType() == Qt::Dialog ? QAccessible::Dialog
                                                                     : QAccessible::Window) {}

  QAccessible::State state() const noexcept override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::Dialog) s.modal = true;
    return s;
  }
};

// A box that breaks its lines itself: its text as the user sees it (EditBox::VisibleTextBetween)
// in place of the document's, which holds a line separator at every end of a visual line, in
// the middle of a word as often as not. A line, to a screen reader, is still a visual line.
class ReadOnlyBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReadOnlyBoxAccessible(EditBox* box)
      : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) noexcept override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessible::State state() const noexcept override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  QString text(QAccessible::Text t) const noexcept override {
    if (t == QAccessible::Value) return Box().VisibleTextBetween(0, characterCount());
    return QAccessibleWidget::text(t);
  }

  // QAccessibleTextInterface
  void selection(int index, int* startOffset, int* endOffset) const noexcept override {
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = Box().textCursor();
    if (index != 0 || !cursor.hasSelection()) return;
    *startOffset = Box().VisibleOffset(cursor.selectionStart());
    *endOffset = Box().VisibleOffset(cursor.selectionEnd());
  }
  int selectionCount() const noexcept override { return Box().textCursor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) noexcept override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int index) noexcept override {
    if (index != 0) return;
    QTextCursor cursor = Box().textCursor();
    cursor.clearSelection();
    Box().setTextCursor(cursor);
  }
  void setSelection(int index, int startOffset, int endOffset) noexcept override {
    if (index != 0) return;
    QTextCursor cursor = Box().textCursor();
    cursor.setPosition(Box().DocumentPosition(startOffset));
    cursor.setPosition(Box().DocumentPosition(endOffset), QTextCursor::KeepAnchor);
    Box().setTextCursor(cursor);
  }
  int cursorPosition() const noexcept override {
    return Box().VisibleOffset(Box().textCursor().position());
  }
  void setCursorPosition(int offset) noexcept override {
    QTextCursor cursor = Box().textCursor();
    cursor.setPosition(Box().DocumentPosition(offset));
    Box().setTextCursor(cursor);
  }
  QString text(int startOffset, int endOffset) const noexcept override {
    const int length = characterCount();
    if (endOffset < 0 || endOffset > length) endOffset = length;
    return Box().VisibleTextBetween(std::max(startOffset, 0), endOffset);
  }
  int characterCount() const noexcept override { return Box().VisibleLength(); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                       int* endOffset) const noexcept override {
    if (type != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    }
    return LineAround(Box().DocumentPosition(offset), startOffset, endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                           int* endOffset) const noexcept override {
    if (type != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    }
    const auto [start, end] = LineBounds(Box().DocumentPosition(offset));
    if (start == 0) {
      *startOffset = *endOffset = 0;
      return {};
    }
    return LineAround(start - 1, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset) const noexcept override {
    if (type != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    }
    const auto [start, end] = LineBounds(Box().DocumentPosition(offset));
    if (end >= Box().document()->characterCount() - 1) {
      *startOffset = *endOffset = characterCount();
      return {};
    }
    return LineAround(end + 1, startOffset, endOffset);
  }

  QRect characterRect(int offset) const noexcept override {
    QTextCursor cursor(Box().document());
    const int position = Box().DocumentPosition(offset);
    cursor.setPosition(position);
    QRect r = Box().cursorRect(cursor);
    const QChar c = Box().document()->characterAt(position);
    r.setWidth(Box().fontMetrics().horizontalAdvance(c));
    r.moveTopLeft(Box().viewport()->mapToGlobal(r.topLeft()));
    return r;
  }
  int offsetAtPoint(const QPoint& point) const noexcept override {
    const QPoint p = Box().viewport()->mapFromGlobal(point);
    if (!Box().viewport()->rect().contains(p)) return -1;
    return Box().VisibleOffset(Box().cursorForPosition(p).position());
  }
  void scrollToSubstring(int startIndex, int) noexcept override {
    setCursorPosition(startIndex);
    Box().ensureCursorVisible();
  }
  QString attributes(int, int* startOffset, int* endOffset) const noexcept override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  EditBox& Box() const { return *static_cast<EditBox*>(widget()); }

  // The document positions of the visual line around `position`: from the break before it (a
  // line or paragraph separator) to the break after it.
  std::pair<int, int> LineBounds(int position) const {
    const QTextBlock block = Box().document()->findBlock(position);
    const QString text = block.text();
    const int at = std::clamp(position - block.position(), 0, static_cast<int>(text.size()));
    const QChar separator(QChar::LineSeparator);
    const int start = at == 0 ? 0 : static_cast<int>(text.lastIndexOf(separator, at - 1)) + 1;
    int end = static_cast<int>(text.indexOf(separator, at));
    if (end < 0) end = static_cast<int>(text.size());
    return {block.position() + start, block.position() + end};
  }
  QString LineAround(int position, int* startOffset, int* endOffset) const {
    const auto [start, end] = LineBounds(position);
    *startOffset = Box().VisibleOffset(start);
    *endOffset = Box().VisibleOffset(end);
    return Box().VisibleTextBetween(*startOffset, *endOffset);
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  // Called for every class of the object's, the most derived first; ours are found by type.
  if (auto* label = dynamic_cast<Label*>(object)) return new LabelAccessible(label);
  if (auto* window = dynamic_cast<TopLevelWindow*>(object)) return new WindowAccessible(window);
  if (auto* box = dynamic_cast<EditBox*>(object); box && box->BreaksLinesItself()) {
    return new ReadOnlyBoxAccessible(box);
  }
  return nullptr;  // Qt's own (an editable box is Qt's plain text edit)
}

}  // namespace

void InstallAccessibility() {
  // The last factory installed is asked first, before Qt's own for the widgets.
  QAccessible::installFactory(Factory);
}

}  // namespace quwei::ui::qt
