// The edit boxes of the Qt backend: text as GBK with CR LF line breaks, a read-only box that
// breaks its own lines so that only the lines on the screen are laid out, and copying that
// gives the text exactly. Long texts go through the real query, as the user makes them.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

#include "app_driver.h"
#include "encoding/codepage.h"
#include "lookup/query.h"
#include "ui/layouts.h"
#include "ui/qt/line_wrap.h"
#include "ui/qt/widgets.h"
#include "ui/texts.h"

namespace quwei::ui::qt::testing {
namespace {

QString FromGbkText(std::string_view gbk) {
  return QString::fromStdString(encoding::Utf8FromGbk(gbk));
}

// `count` characters of GB 2312 with now and then a letter, a digit or a space among them, as
// a pasted text of mixed content gives; no line break.
lookup::GbkText MixedInput(int count) {
  lookup::GbkText text;
  for (int i = 0; i < count; ++i) {
    if (i % 97 == 13) {
      text += static_cast<char>('a' + i % 26);
    } else if (i % 89 == 7) {
      text += "1 ";
    } else {
      text += static_cast<char>(0xB0 + (i * 7) % 0x48);
      text += static_cast<char>(0xA1 + (i * 13) % 94);
    }
  }
  return text;
}

QString ClipboardAfter(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
  Press(key, modifiers);
  return QGuiApplication::clipboard()->text();
}

class LongResult : public ::testing::Test {
 protected:
  // Pastes `input` into the input box and queries; gives the results box.
  EditBox* Query(Running& app, const lookup::GbkText& input) {
    QGuiApplication::clipboard()->setText(FromGbkText(input));
    app.Main("编辑框1")->setFocus();
    Press(Qt::Key_V, Qt::ControlModifier);
    Click(app.Main("按钮1"));
    return static_cast<EditBox*>(app.Main("编辑框3"));
  }
};

TEST_F(LongResult, ReadsBackAndCopiesByteForByte) {
  const lookup::GbkText input = MixedInput(6000);
  const lookup::GbkText expected = lookup::ComposeResult(input);
  Running app;
  app.Run([&] {
    EditBox* results = Query(app, input);
    EXPECT_EQ(app.Text("编辑框3"), expected);
    EXPECT_EQ(app.Text("编辑框1"), "");
    const QString shown = FromGbkText(expected);
    results->setFocus();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ClipboardAfter(Qt::Key_C), shown);
    // The box's own line breaks take no key press: from the end of the first line, one
    // Shift+Right selects the first character of the second.
    Press(Qt::Key_Home, Qt::ControlModifier);
    Press(Qt::Key_End, Qt::ShiftModifier);
    const QString firstLine = ClipboardAfter(Qt::Key_C);
    EXPECT_TRUE(shown.startsWith(firstLine));
    Press(Qt::Key_Right);
    Press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ClipboardAfter(Qt::Key_C), shown.mid(firstLine.size(), 1));
    Press(Qt::Key_Left);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(ClipboardAfter(Qt::Key_C), shown.mid(firstLine.size() - 1, 1));
    // Parts across the box's own line and block breaks: from the start, and from inside.
    Press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i) Press(Qt::Key_Down, Qt::ShiftModifier);
    const QString head = ClipboardAfter(Qt::Key_C);
    EXPECT_GT(head.size(), 1000);
    EXPECT_TRUE(shown.startsWith(head));
    Press(Qt::Key_Right);  // ends the selection at its end
    for (int i = 0; i < 7; ++i) Press(Qt::Key_Right, Qt::ShiftModifier);
    const QString seven = ClipboardAfter(Qt::Key_C);
    EXPECT_EQ(seven, shown.mid(head.size(), 7)) << "one key press a character";
    for (int i = 0; i < 50; ++i) Press(Qt::Key_Down, Qt::ShiftModifier);
    const QString middle = ClipboardAfter(Qt::Key_C);
    EXPECT_GT(middle.size(), 1000);
    EXPECT_EQ(shown.indexOf(middle), head.size());
  });
}

TEST_F(LongResult, LooksLikeOneWrappedText) {
  const lookup::GbkText input = MixedInput(6000);
  Running app;
  app.Run([&] {
    EditBox* results = Query(app, input);
    QTextDocument* doc = results->document();
    ASSERT_GT(doc->blockCount(), 3) << "a long result is laid out in blocks";
    const int linesBeforeLayout = doc->lineCount();
    const QString text = FromGbkText(app.Text("编辑框3"));

    // Where Qt itself breaks the result as one paragraph of the box, with a word joiner (no
    // break, no width) between any two characters that are not spaces: at spaces only, so that
    // no entry is cut between its character and its code.
    QString joined;
    std::vector<int> original;  // the index in `text` of each character of `joined`
    for (int i = 0; i < text.size(); ++i) {
      joined += text[i];
      original.push_back(i);
      if (i + 1 < text.size() && text[i] != u' ' && text[i + 1] != u' ') {
        joined += QChar(0x2060);
        original.push_back(i + 1);
      }
    }
    QTextLayout whole(joined, results->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole.setTextOption(option);
    std::vector<int> expected;
    whole.beginLayout();
    for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
      line.setLineWidth(results->LineWidth());
      expected.push_back(original[line.textStart()]);
    }
    whole.endLayout();
    ASSERT_GT(expected.size(), 100u);
    for (std::size_t k = 1; k < expected.size(); ++k) {
      ASSERT_EQ(text[expected[k] - 1], u' ') << "Qt broke the reference inside a word";
    }

    // Where the box breaks it, line by line as laid out, and that Qt did not break any of the
    // box's lines again.
    std::vector<int> starts;
    int at = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
      doc->documentLayout()->blockBoundingRect(b);  // lays the block out
      const QTextLayout* layout = b.layout();
      ASSERT_EQ(layout->lineCount(), b.text().count(QChar(QChar::LineSeparator)) + 1)
          << "Qt broke a line of block " << b.blockNumber() << " again";
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QString lineText = b.text().mid(line.textStart(), line.textLength());
        lineText.remove(QChar(QChar::LineSeparator));
        ASSERT_EQ(text.mid(at, lineText.size()), lineText);
        starts.push_back(at);
        at += static_cast<int>(lineText.size());
      }
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(starts, expected);
    // Every block counted its lines before Qt laid it out, so the scroll bar was right at once.
    const int lines = static_cast<int>(starts.size());
    EXPECT_EQ(linesBeforeLayout, lines);
    EXPECT_EQ(doc->lineCount(), lines);
    const QScrollBar* bar = results->verticalScrollBar();
    const int shownLines = static_cast<int>(results->viewport()->height() /
                                            QFontMetricsF(results->font()).lineSpacing());
    EXPECT_NEAR(bar->maximum(), lines - shownLines, 2);
  });
}

TEST(AboutText, BreaksWhereQtWouldAndFitsItsBox) {
  Running app;
  app.Run([&] {
    app.WithAbout([&](QWidget*) {
      auto* box = static_cast<EditBox*>(app.About("编辑框1"));
      QTextDocument* doc = box->document();
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      int visualLines = 0;
      int expectedLines = 0;
      for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b);
        EXPECT_EQ(b.layout()->lineCount(), b.text().count(QChar(QChar::LineSeparator)) + 1);
        visualLines += b.layout()->lineCount();
        QString paragraph = b.text();
        paragraph.remove(QChar(QChar::LineSeparator));
        QTextLayout whole(paragraph, box->font());
        whole.setTextOption(option);
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
          line.setLineWidth(box->LineWidth());
          ++expectedLines;
        }
        whole.endLayout();
      }
      EXPECT_EQ(visualLines, expectedLines);
      Press(Qt::Key_Escape);
    });
  });
}

// A box to be read whole (the About window's) has a scroll bar while its text is longer than it
// shows, and only then; its lines are filled beside the bar.
TEST(AboutText, HasAScrollBarOnlyWhileItIsLongerThanItsBox) {
  QtToolkit toolkit;
  const Window window =
      toolkit.CreateTopLevelWindow({lookup::GbkView("about"), {0, 0}, {380, 256}});
  const ControlSpec params{AboutWindowLayout().controls[1]};
  const Control c = toolkit.CreateControl(window, params);
  toolkit.ShowControl(c);
  toolkit.ShowWindow(window);
  auto* box = static_cast<EditBox*>(toolkit.WidgetOf(c));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit.WidgetOf(window)));
  const qreal fullWidth = box->contentsRect().width() - 2 * box->document()->documentMargin();
  for (const std::string_view text :
       {text::kAboutText, std::string_view("short\r\n\r\ntext"), text::kAboutText}) {
    toolkit.SetControlText(c, lookup::GbkView(text));
    const bool longer = text == text::kAboutText;
    EXPECT_EQ(box->verticalScrollBar()->isVisible(), longer) << text;
    EXPECT_EQ(box->LineWidth() < fullWidth, longer) << text;
  }
  toolkit.DestroyWindow(window);
}

// One window with one box like the main window's, through the toolkit alone.
class OneBox : public ::testing::Test {
 protected:
  void Make(bool readOnly) {
    WindowSpec window{lookup::GbkView("box"), {0, 0}, {600, 300}, Window::None, {}};
    window_ = toolkit_.CreateTopLevelWindow(window);
    const ControlLayout& layout = MainWindowLayout().controls[readOnly ? 8 : 10];
    ControlSpec params;
    params.name = layout.name;
    params.kind = ControlKind::EditBox;
    params.position = layout.position;
    params.size = layout.size;
    params.font = toolkit_.MakeFont(*layout.font);
    params.readOnly = layout.readOnly;
    params.verticalScrollBar = true;
    box_ = toolkit_.CreateControl(window_, params);
    toolkit_.ShowControl(box_);
    toolkit_.ShowWindow(window_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit_.WidgetOf(window_)));
  }
  QPlainTextEdit* Box() { return static_cast<QPlainTextEdit*>(toolkit_.WidgetOf(box_)); }

  QtToolkit toolkit_;
  Window window_ = Window::None;
  Control box_ = Control::None;
};

TEST_F(OneBox, LineBreaksWrittenInShowAsLinesAndReadAsCrLf) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    Make(readOnly);
    toolkit_.SetControlText(box_, lookup::GbkView("a\r\nb\r\n\r\nc"));
    EXPECT_EQ(Box()->document()->blockCount(), 4);
    EXPECT_EQ(Box()->toPlainText(), QStringLiteral("a\nb\n\nc"));
    EXPECT_EQ(toolkit_.ControlText(box_), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(Box()->textCursor().position(), 0);
    toolkit_.SetControlText(box_, lookup::GbkView(""));
    EXPECT_EQ(toolkit_.ControlText(box_), "");
    EXPECT_EQ(Box()->toPlainText(), QString());
    toolkit_.DestroyWindow(window_);
  }
}

TEST_F(OneBox, WhatTheUserEntersReadsAsTheWindowsBoxGivesIt) {
  Make(false);
  toolkit_.SetControlText(box_, lookup::GbkView("x\ny"));  // a lone LF, shown as a line break
  Box()->setFocus();
  Box()->moveCursor(QTextCursor::End);
  Type(QStringLiteral("z"));
  EXPECT_EQ(toolkit_.ControlText(box_), "x\r\nyz");
  // A pasted no-break space is a character code page 936 does not hold; a pasted line
  // separator shows as a line break and reads as one.
  Box()->clear();
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8("a\xC2\xA0"
                        "b\xE2\x80\xA8"
                        "c\r\nd"));
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(toolkit_.ControlText(box_), "a?b\r\nc\r\nd");
  // Copied, it is the text as pasted (no-break space kept), line breaks as LF.
  EXPECT_EQ(ClipboardAfter(Qt::Key_A), QString::fromUtf8("a\xC2\xA0"
                                                         "b\xE2\x80\xA8"
                                                         "c\r\nd"))
      << "Ctrl+A must not copy";
  EXPECT_EQ(ClipboardAfter(Qt::Key_C), QString::fromUtf8("a\xC2\xA0"
                                                         "b\nc\nd"));
}

TEST(LineWrapper, BreaksWhereQtWouldAndLongWordsWhereTheLineIsFull) {
  QFont latin(QStringLiteral("DejaVu Sans Mono"));
  latin.setPixelSize(13);
  const qreal w = QFontMetricsF(latin).horizontalAdvance(QChar(u'x'));
  QFont kai(Utf8("AR PL UKai CN"));
  kai.setPixelSize(19);
  const qreal han = QFontMetricsF(kai).horizontalAdvance(Utf8("啊"));
  const qreal digit = QFontMetricsF(kai).horizontalAdvance(QChar(u'1'));
  using enum LineWrapper::Breaks;
  struct Case {
    const char* name;
    const QFont& font;
    QString text;
    qreal width;
    std::vector<qsizetype> starts;
    LineWrapper::Breaks breaks = AsQtLayout;
  };
  const Case cases[] = {
      {"empty", latin, QString(), 10 * w, {0}},
      {"fits", latin, QStringLiteral("xxxxx xxxx"), 10 * w, {0}},
      {"next word too wide", latin, QStringLiteral("xxxxx xxxxx xxxxx"), 10 * w + 1, {0, 6, 12}},
      {"two words fit", latin, QStringLiteral("xxxxx xxxxx xxxxx"), 11 * w, {0, 12}},
      {"spaces hang past the edge", latin, QStringLiteral("xxxxxxxxx      x"), 10 * w, {0, 15}},
      {"long word broken where full", latin, QString(25, u'x'), 10 * w, {0, 10, 20}},
      {"long word after a short one",
       latin,
       QStringLiteral("xx ") + QString(12, u'x'),
       10 * w,
       {0, 3, 13}},
      {"a pair is never split",
       latin,
       QStringLiteral("xxxxxxxxx") + QString::fromUtf8("\xF0\x9F\x98\x80x"),
       9 * w,
       {0, 9}},
      {"no-break space joins", latin, QString::fromUtf8("xxxx\xC2\xA0xxxx xx"), 10 * w, {0, 10}},
      {"between Chinese characters", kai, Utf8("啊阿啊阿啊"), 2 * han, {0, 2, 4}},
      // As Qt's layout: a character may end a line and its code begin the next.
      {"between a character and its code",
       kai,
       Utf8("啊(1601) 阿(1602) "),
       2 * han + 7 * digit,
       {0, 9}},
      {"no break before a closing parenthesis", kai, Utf8("啊阿)"), 2 * han, {0, 1}},
      // The results box: an entry stays whole; a run longer than a line still breaks.
      {"at spaces only, an entry stays whole",
       kai,
       Utf8("啊(1601) 阿(1602) "),
       2 * han + 7 * digit,
       {0, 8},
       AtSpacesOnly},
      {"at spaces only, spaces hang past the edge",
       latin,
       QStringLiteral("xxxxxxxxx      x"),
       10 * w,
       {0, 15},
       AtSpacesOnly},
      {"at spaces only, not between Chinese characters",
       kai,
       Utf8("啊阿 啊阿啊"),
       4 * han,
       {0, 3},
       AtSpacesOnly},
      {"at spaces only, a run too long broken where full",
       kai,
       Utf8("啊阿啊阿啊"),
       2 * han,
       {0, 2, 4},
       AtSpacesOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineWrapper wrapper(c.font, c.width, c.breaks);
    EXPECT_EQ(wrapper.Wrap(c.text), c.starts);
  }
}

}  // namespace
}  // namespace quwei::ui::qt::testing
