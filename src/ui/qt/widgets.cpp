#include "ui/qt/widgets.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

#include "ui/qt/line_wrap.h"
#include "ui/qt/own_breaks.h"
#include "ui/qt/qt_text.h"

namespace quwei::ui::qt {
namespace {

// The text's distance from the edit box's border, about what a Windows edit box leaves.
constexpr qreal kDocumentMargin = 2;
// A raised outer edge (2), a line of the face colour (1) and a sunken inner edge (2): the
// dialog frame and client edge of a Windows edit box with both styles.
constexpr int kRaisedBorderWidth = 5;

}  // namespace

QColor ToQColor(const Colour& colour) {
  if (colour.system3DFace)
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
  return QColor(colour.rgb.r, colour.rgb.g, colour.rgb.b);
}

// ---- TopLevelWindow

TopLevelWindow::TopLevelWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // The program decides when it ends; Qt's own rule would quit at the last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  FollowSystemPalette();
}

void TopLevelWindow::FollowSystemPalette() {
  // A disabled window looks as it did: Windows paints a window under a modal one unchanged.
  QPalette p = QGuiApplication::palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto r = static_cast<QPalette::ColorRole>(role);
    p.setBrush(QPalette::Disabled, r, p.brush(QPalette::Active, r));
  }
  setPalette(p);
}

void TopLevelWindow::closeEvent(QCloseEvent* event) noexcept {
  // Never closed by Qt itself: the handler destroys the window, or nothing happens.
  event->ignore();
  if (onCloseRequest) onCloseRequest(event->spontaneous());
}

bool TopLevelWindow::event(QEvent* event) noexcept {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (onFrameMayHaveChanged) onFrameMayHaveChanged();
      if (onActivated) onActivated();
      break;
    case QEvent::WindowDeactivate:
      if (onDeactivated) onDeactivated();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::UpdateRequest:
    case QEvent::Paint:
      // The window manager frames a window after it is mapped, and Qt sends no event of its
      // own for that; these are the ones that come after it.
      if (onFrameMayHaveChanged) onFrameMayHaveChanged();
      break;
    default:
      break;
  }
  return handled;
}

void TopLevelWindow::keyPressEvent(QKeyEvent* event) noexcept {
  // Here come the keys that the focused control did nothing with (a button, Up or Page Down).
  if (scrolledByKeys && scrolledByKeys->ScrollFor(*event)) return;
  QWidget::keyPressEvent(event);
}

// ---- EditBox

EditBox::EditBox(QWidget* parent, const ControlSpec& params, const QFont& font)
    : QPlainTextEdit(parent),
      breaksLinesItself_(params.readOnly),
      wrapsOnlyAtSpaces_(params.readOnly && params.wrapsOnlyAtSpaces),
      raisedBorder_(params.border == EditBorder::RaisedOuterSunkenInner),
      barWhenLonger_(params.readOnly && params.scrollsWithWindowKeys && !params.verticalScrollBar) {
  setFont(font);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(params.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (raisedBorder_) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kRaisedBorderWidth);
  } else {
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  }
  document()->setDocumentMargin(kDocumentMargin);
  if (params.readOnly) {
    setReadOnly(true);
    // Still selectable and copyable, with the mouse and the keyboard, as a read-only edit box.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
  }
  setFocusPolicy(params.tabStop ? Qt::StrongFocus : Qt::ClickFocus);

  // Its own colours in every state (a read-only box too, and while its window is disabled, as a
  // Windows edit box under a modal window looks the same); the selection shows only while the
  // box has the focus.
  const QColor text = ToQColor(params.textColour);
  const QColor base = ToQColor(params.background);
  QPalette p = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Base, base);
    if (group != QPalette::Active) {
      p.setColor(group, QPalette::Highlight, base);
      p.setColor(group, QPalette::HighlightedText, text);
    }
  }
  setPalette(p);

  connect(document(), &QTextDocument::contentsChange, this, [this] {
    if (!filling_) setTextValid_ = false;
  });
  SetText(params.text.view());
}

qreal EditBox::LineWidth() const {
  // QPlainTextDocumentLayout gives each line the viewport's width less the document margin on
  // both sides; the viewport is the area inside the border, less an ever-present scroll bar.
  int viewportWidth = contentsRect().width();
  if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    viewportWidth -= verticalScrollBar()->sizeHint().width();
  }
  return viewportWidth - 2 * document()->documentMargin();
}

lookup::GbkText EditBox::Text() const {
  if (setTextValid_) return setText_;
  return ToGbk(VisibleText(0, document()->characterCount() - 1, u"\r\n"));
}

void EditBox::SetText(std::string_view gbk) {
  lookup::WithTextMemory(gbk.size(), [&] { setText_.assign(gbk); });
  if (breaksLinesItself_) {
    sourceLength_ = Utf16Length(gbk);
    Refill();
  } else {
    filling_ = true;
    const QString text = FromGbk(gbk);
    lookup::WithTextMemory(2 * gbk.size(), [&] { setPlainText(text); });
    filling_ = false;
  }
  setTextValid_ = true;
}

void EditBox::Refill() {
  // Refilling can change the scroll bar, and with it the width of the area the text has, which
  // comes back here as a resize.
  if (refilling_) return;
  refilling_ = true;
  if (barWhenLonger_) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FillToLineWidth();
  if (barWhenLonger_ && !TextFits()) {
    // A part of the text out of sight says so, and the lines are filled again beside the bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FillToLineWidth();
  }
  refilling_ = false;
}

bool EditBox::TextFits() {
  qreal height = 2 * document()->documentMargin();
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
    height += blockBoundingRect(b).height();
  }
  return height <= contentsRect().height();
}

bool EditBox::ScrollFor(const QKeyEvent& key) {
  if (key.modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) return false;
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
  switch (key.key()) {
    case Qt::Key_Up:
      action = QAbstractSlider::SliderSingleStepSub;
      break;
    case Qt::Key_Down:
      action = QAbstractSlider::SliderSingleStepAdd;
      break;
    case Qt::Key_PageUp:
      action = QAbstractSlider::SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = QAbstractSlider::SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = QAbstractSlider::SliderToMinimum;
      break;
    case Qt::Key_End:
      action = QAbstractSlider::SliderToMaximum;
      break;
    default:
      return false;
  }
  verticalScrollBar()->triggerAction(action);
  return true;
}

void EditBox::FillToLineWidth() {
  const qreal width = LineWidth();
  filledWidth_ = width;
  LineWrapper wrapper(
      font(), width,
      wrapsOnlyAtSpaces_ ? LineWrapper::Breaks::AtSpacesOnly : LineWrapper::Breaks::AsQtLayout);
  QString text;
  std::vector<int> states;
  const qsizetype room = sourceLength_ + sourceLength_ / 32 + 1;
  lookup::WithTextMemory(2 * static_cast<std::size_t>(room), [&] {
    text.reserve(room);
    FillLines(setText_, wrapper, text, states);
    filling_ = true;
    setPlainText(text);
  });
  std::size_t k = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid() && k < states.size(); b = b.next()) {
    b.setUserState(states[k++]);
  }
  filling_ = false;
  qt::RestoreLineCounts(*document());
}

QString EditBox::VisibleText(int from, int to, QStringView lineBreak) const {
  QString out;
  lookup::WithTextMemory(2 * static_cast<std::size_t>(std::max(to - from, 0)), [&] {
    out.reserve(std::max(to - from, 0));
    Visible().AppendVisible(from, to, lineBreak, out);
  });
  return out;
}

OwnBreakMap EditBox::Visible() const {
  return OwnBreakMap(*document(), breaksLinesItself_);
}

int EditBox::VisibleOffset(int position) const {
  return Visible().Offset(position);
}

int EditBox::DocumentPosition(int offset) const {
  return Visible().Position(offset);
}

QString EditBox::VisibleTextBetween(int fromOffset, int toOffset) const {
  const int from = DocumentPosition(fromOffset);
  const int to = std::max(from, DocumentPosition(toOffset));
  return VisibleText(from, to, u"\n");
}

void EditBox::keyPressEvent(QKeyEvent* event) noexcept {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !isReadOnly() && !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    // Shift+Enter, and a Ctrl+Enter that the window did not take, also start a new line, one
    // line break like Enter; Qt would insert a line separator inside the paragraph.
    QKeyEvent plain(event->type(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QPlainTextEdit::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  const int before = textCursor().position();
  QPlainTextEdit::keyPressEvent(event);
  const bool step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
  if (breaksLinesItself_ && step && !(event->modifiers() & Qt::ControlModifier)) {
    StepOverOwnBreak(before, event->modifiers() & Qt::ShiftModifier);
  }
}

void EditBox::StepOverOwnBreak(int before, bool select) {
  // The box's own line breaks are characters to Qt, not to the user: a key press that has just
  // passed one passes the character after it too, as in one wrapped paragraph.
  QTextCursor cursor = textCursor();
  const int moved = cursor.position() - before;
  if (moved != 1 && moved != -1) return;  // a selection collapsed, or nothing moved
  const bool forward = moved > 0;
  if (!Visible().IsOwnBreakAt(std::min(before, cursor.position()))) return;
  cursor.movePosition(forward ? QTextCursor::Right : QTextCursor::Left,
                      select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
}

QMimeData* EditBox::createMimeDataFromSelection() const noexcept {
  // The text as it is, with no trace of the box's own line breaks; Qt's own copy would also
  // turn no-break spaces into spaces.
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(VisibleText(cursor.selectionStart(), cursor.selectionEnd(), u"\n"));
  return data;
}

void EditBox::resizeEvent(QResizeEvent* event) noexcept {
  QPlainTextEdit::resizeEvent(event);
  if (!breaksLinesItself_ || filledWidth_ < 0 || refilling_) return;
  if (LineWidth() != filledWidth_) {
    Refill();
  } else {
    qt::RestoreLineCounts(
        *document());  // a new width for the layout clears the counts, even the same width
  }
}

void EditBox::changeEvent(QEvent* event) noexcept {
  QPlainTextEdit::changeEvent(event);
  if (breaksLinesItself_ && filledWidth_ >= 0 &&
      (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
    Refill();
  }
}

bool EditBox::event(QEvent* event) noexcept {
  // Only the border is painted through here; the text area is the viewport's own paint.
  if (raisedBorder_ && event->type() == QEvent::Paint) {
    QPainter painter(this);
    const QRect r = rect();
    qDrawWinPanel(&painter, r, palette(), false);
    painter.setPen(palette().color(QPalette::Button));
    painter.drawRect(r.adjusted(2, 2, -3, -3));
    qDrawWinPanel(&painter, r.adjusted(3, 3, -3, -3), palette(), true);
    return true;
  }
  return QPlainTextEdit::event(event);
}

// ---- Button

Button::Button(QWidget* parent, const ControlSpec& params, const QFont& font)
    : QPushButton(FromGbk(params.text.view()), parent) {
  setFont(font);
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(params.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  if (params.onClick)
    connect(this, &QPushButton::clicked, this,
            [onClick = params.onClick]() noexcept { onClick(); });
}

void Button::keyPressEvent(QKeyEvent* event) noexcept {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      event->ignore();
      return;
    default:
      QPushButton::keyPressEvent(event);
  }
}

// ---- Label

Label::Label(QWidget* parent, const ControlSpec& params, const QFont& font)
    : QWidget(parent),
      text_(FromGbk(params.text.view())),
      textColour_(params.textColour),
      background_(params.background) {
  setFont(font);
  setFocusPolicy(Qt::NoFocus);
}

void Label::SetText(const QString& text) {
  text_ = text;
  update();
}

void Label::paintEvent(QPaintEvent* event) noexcept {
  QPainter painter(this);
  painter.fillRect(event->rect(), ToQColor(background_));
  painter.setFont(font());
  painter.setPen(ToQColor(textColour_));
  // As DrawText with DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP, which also underlines
  // the character after an "&".
  painter.drawText(rect(),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip |
                       Qt::TextShowMnemonic,
                   text_);
}

void Label::changeEvent(QEvent* event) noexcept {
  QWidget::changeEvent(event);
  // A new system palette brings a new face colour.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    update();
  }
}

}  // namespace quwei::ui::qt
