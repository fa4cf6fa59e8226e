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
#include "ui/qt/qt_text.h"

namespace quwei::ui::qt {
namespace {

// The text's distance from the edit box's border, about what a Windows edit box leaves.
constexpr qreal kDocumentMargin = 2;
// A raised outer edge (2), a line of the face colour (1) and a sunken inner edge (2): the
// dialog frame and client edge of a Windows edit box with both styles.
constexpr int kRaisedBorderWidth = 5;
// Lines per block of a read-only box: Qt lays out (shapes) a block at a time, so a block is
// kept to what a screen shows, give or take.
constexpr std::size_t kLinesPerBlock = 32;

// A block of a read-only box remembers how many lines it holds (for the scroll bar, before Qt
// has laid it out) and whether it continues the paragraph of the block before it, with no
// line break between them.
int BlockState(std::size_t lines, bool continuation) {
  return static_cast<int>(lines) << 1 | (continuation ? 1 : 0);
}
bool ContinuesParagraph(const QTextBlock& block) {
  return block.userState() > 0 && (block.userState() & 1) != 0;
}
int StoredLineCount(const QTextBlock& block) {
  return block.userState() > 0 ? block.userState() >> 1 : 0;
}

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
  SetText(params.text);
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
    FillFrom(wrapper, text, states);
    filling_ = true;
    setPlainText(text);
  });
  std::size_t k = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid() && k < states.size(); b = b.next()) {
    b.setUserState(states[k++]);
  }
  filling_ = false;
  RestoreLineCounts();
}

void EditBox::FillFrom(LineWrapper& wrapper, QString& text, std::vector<int>& states) const {
  bool firstBlock = true;
  ForEachParagraphOfGbk(setText_, [&](QStringView paragraph) {
    const std::vector<qsizetype> starts = wrapper.Wrap(paragraph);
    for (std::size_t first = 0; first < starts.size(); first += kLinesPerBlock) {
      if (!firstBlock) text += QChar(QChar::ParagraphSeparator);
      firstBlock = false;
      const std::size_t lines = std::min(kLinesPerBlock, starts.size() - first);
      for (std::size_t k = first; k < first + lines; ++k) {
        if (k > first) text += QChar(QChar::LineSeparator);
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : paragraph.size();
        text += paragraph.sliced(starts[k], end - starts[k]);
      }
      states.push_back(BlockState(lines, first > 0));
    }
  });
}

void EditBox::RestoreLineCounts() {
  // Qt counts a block it has not laid out yet as one line; the scroll bar is right only if every
  // block counts the lines it holds.
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
  if (!layout) return;
  bool changed = false;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
    const int lines = StoredLineCount(b);
    if (lines > 0 && b.layout()->lineCount() == 0 && b.lineCount() != lines) {
      b.setLineCount(lines);
      changed = true;
    }
  }
  if (changed) emit layout->documentSizeChanged(layout->documentSize());
}

QString EditBox::VisibleText(int from, int to, QStringView lineBreak) const {
  QString out;
  lookup::WithTextMemory(2 * static_cast<std::size_t>(std::max(to - from, 0)), [&] {
    out.reserve(std::max(to - from, 0));
    AppendVisibleText(from, to, lineBreak, out);
  });
  return out;
}

namespace {

// The box's own line breaks inside a block of a box that breaks its lines itself.
int OwnBreaksIn(const QTextBlock& block) {
  const int lines = StoredLineCount(block);
  return lines > 0 ? lines - 1 : static_cast<int>(block.text().count(QChar(QChar::LineSeparator)));
}

}  // namespace

int EditBox::VisibleOffset(int position) const {
  if (!breaksLinesItself_) return position;
  int own = 0;  // own breaks before `position`
  for (QTextBlock b = document()->firstBlock(); b.isValid() && b.position() <= position;
       b = b.next()) {
    if (ContinuesParagraph(b)) ++own;  // the break before the block
    const int start = b.position();
    if (position >= start + b.length() - 1) {
      own += OwnBreaksIn(b);
      continue;
    }
    const QString text = b.text();
    for (int i = 0; i < position - start; ++i) own += text[i] == QChar(QChar::LineSeparator);
    break;
  }
  return position - own;
}

int EditBox::DocumentPosition(int offset) const {
  if (offset <= 0) return 0;
  const int last = document()->characterCount() - 1;
  if (!breaksLinesItself_) return std::min(offset, last);
  int own = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
    if (ContinuesParagraph(b)) ++own;
    const int start = b.position();
    const int breaks = OwnBreaksIn(b);
    const int end = start + b.length() - 1 - own - breaks;  // the offset of the block's end
    const QTextBlock next = b.next();
    // The position of the character at `offset`: after an own break, never before it.
    if (offset < end || !next.isValid() || (offset == end && !ContinuesParagraph(next))) {
      const QString text = b.text();
      int visible = start - own;
      for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(QChar::LineSeparator)) continue;
        if (visible == offset) return start + i;
        ++visible;
      }
      return start + static_cast<int>(text.size());
    }
    own += breaks;
  }
  return last;
}

QString EditBox::VisibleTextBetween(int fromOffset, int toOffset) const {
  const int from = DocumentPosition(fromOffset);
  const int to = std::max(from, DocumentPosition(toOffset));
  return VisibleText(from, to, u"\n");
}

void EditBox::AppendVisibleText(int from, int to, QStringView lineBreak, QString& out) const {
  for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to;
       b = b.next()) {
    const int start = b.position();
    if (start > from && !ContinuesParagraph(b)) out += lineBreak;
    const QString text = b.text();
    const int pieceFrom = std::max(from, start) - start;
    const int pieceTo = std::min<int>(to - start, static_cast<int>(text.size()));
    for (int i = pieceFrom; i < pieceTo;) {
      qsizetype separator = text.indexOf(QChar(QChar::LineSeparator), i);
      if (separator < 0 || separator > pieceTo) separator = pieceTo;
      out += QStringView(text).sliced(i, separator - i);
      // Ours where the box breaks its lines itself; elsewhere a line break that came in.
      if (separator < pieceTo && !breaksLinesItself_) out += lineBreak;
      i = static_cast<int>(separator) + 1;
    }
  }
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

bool EditBox::IsOwnBreakAt(int position) const {
  const QChar c = document()->characterAt(position);
  if (c == QChar(QChar::LineSeparator)) return true;
  return c == QChar(QChar::ParagraphSeparator) &&
         ContinuesParagraph(document()->findBlock(position + 1));
}

void EditBox::StepOverOwnBreak(int before, bool select) {
  // The box's own line breaks are characters to Qt, not to the user: a key press that has just
  // passed one passes the character after it too, as in one wrapped paragraph.
  QTextCursor cursor = textCursor();
  const int moved = cursor.position() - before;
  if (moved != 1 && moved != -1) return;  // a selection collapsed, or nothing moved
  const bool forward = moved > 0;
  if (!IsOwnBreakAt(std::min(before, cursor.position()))) return;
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
    RestoreLineCounts();  // a new width for the layout clears the counts, even the same width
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
    : QPushButton(FromGbk(params.text), parent) {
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
      text_(FromGbk(params.text)),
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
