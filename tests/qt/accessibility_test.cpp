// What a screen reader reads of the windows, through Qt's accessibility interfaces (which the
// AT-SPI bridge passes on): the role, name and state of every control, and the text of the boxes
// that break their lines themselves, without those breaks, at every offset.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QTextDocument>

#include "app_driver.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/widgets.h"
#include "ui/texts.h"

namespace quwei::ui::qt::testing {
namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
  return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

struct Expected {
  const char* control;
  QAccessible::Role role;
  const char* name;
  bool focusable;
  bool readOnly;
};

void ExpectReads(QWidget* window, const Expected& e) {
  SCOPED_TRACE(e.control);
  QAccessibleInterface* a = Accessible(Child(window, e.control));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), e.role);
  EXPECT_EQ(a->text(QAccessible::Name), Utf8(e.name));
  EXPECT_EQ(a->state().focusable, e.focusable);
  EXPECT_EQ(a->state().readOnly, e.readOnly);
  EXPECT_EQ(a->parent(), Accessible(window));
}

// The text interface of `box` reads its text as the user sees it, `expected`, from every offset:
// each offset is a position of the box's caret and back, and the lines are the box's visual lines.
void ExpectTextReadsAsShown(EditBox* box, const QString& expected) {
  QAccessibleTextInterface* t = Accessible(box)->textInterface();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(box->document()->toRawText().contains(QChar(QChar::LineSeparator)))
      << "the box breaks no line itself: nothing to read without";
  EXPECT_EQ(t->characterCount(), expected.size());
  EXPECT_EQ(t->text(0, -1), expected);
  EXPECT_EQ(Accessible(box)->text(QAccessible::Value), expected);
  QString lines;
  for (int offset = 0; offset <= expected.size(); ++offset) {
    t->setCursorPosition(offset);
    ASSERT_EQ(t->cursorPosition(), offset);
    const int three = std::min(offset + 3, static_cast<int>(expected.size()));
    ASSERT_EQ(t->text(offset, three), expected.mid(offset, 3)) << offset;
    int start = -1, end = -1;
    const QString line = t->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    ASSERT_LE(start, offset);
    ASSERT_GE(end, offset);
    ASSERT_EQ(line, expected.mid(start, end - start));
    // The character at the offset starts a visual line exactly where the box starts one.
    const int position = box->textCursor().position();
    if (offset == start && offset < expected.size()) {
      const QChar before = position > 0 ? box->document()->characterAt(position - 1) : QChar();
      EXPECT_TRUE(position == 0 || before == QChar(QChar::LineSeparator) ||
                  before == QChar(QChar::ParagraphSeparator))
          << offset;
    }
    if (offset == start) lines += line;
  }
  // The lines, one after another, are the text less its real line breaks.
  EXPECT_EQ(lines, QString(expected).remove(u'\n'));
  t->setSelection(0, 2, 40);
  int from = 0, to = 0;
  t->selection(0, &from, &to);
  EXPECT_EQ(std::pair(from, to), std::pair(2, 40));
  EXPECT_EQ(box->textCursor().selectedText().remove(QChar(QChar::LineSeparator)),
            expected.mid(2, 38).replace(u'\n', QChar(QChar::ParagraphSeparator)));
}

TEST(Accessibility, MainWindowReadsEveryControlByNameRoleAndState) {
  Running app;
  EXPECT_EQ(app.Run([&] {
    QWidget* main = app.Main();
    QAccessibleInterface* window = Accessible(main);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), Utf8("MorvaneVer1.0"));
    EXPECT_FALSE(window->state().modal);
    using R = QAccessible::Role;
    const Expected controls[] = {
        {"编辑框1", R::EditableText, "输入汉字", true, false},
        {"编辑框3", R::EditableText, "汉字区位码", true, true},
        {"标签2", R::StaticText, "输入汉字：", false, false},
        {"标签1", R::StaticText, "汉字区位码：", false, false},
        {"标签3", R::StaticText, "程序设计：Morvane  morvane@example.com", false, false},
        {"按钮1", R::Button, "查询", true, false},
        {"按钮2", R::Button, "保存", true, false},
        {"按钮3", R::Button, "查看历史", true, false},
        {"按钮4", R::Button, "退出", true, false},
        {"按钮5", R::Button, "创建快捷方式", true, false},
        {"按钮6", R::Button, "关于", true, false},
    };
    for (const Expected& e : controls) ExpectReads(main, e);
    EXPECT_EQ(window->childCount(), 11);

    // The input box is Qt's own plain text edit, named; it reads what was typed.
    Type(Utf8("啊阿"));
    QAccessibleInterface* input = Accessible(app.Main("编辑框1"));
    EXPECT_TRUE(input->state().editable);
    EXPECT_EQ(input->textInterface()->text(0, input->textInterface()->characterCount()),
              Utf8("啊阿"));
    EXPECT_NE(input->editableTextInterface(), nullptr);
    Click(app.Main("按钮1"));
    QAccessibleTextInterface* results = Accessible(app.Main("编辑框3"))->textInterface();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->text(0, -1), Utf8("啊(1601) 阿(1602) "));
  }),
            0);
}

TEST(Accessibility, ResultsOfManyLinesReadWithoutTheBoxsOwnLineBreaks) {
  Running app;
  EXPECT_EQ(app.Run([&] {
    // Over a hundred lines: blocks of the box that continue one paragraph, and words broken.
    lookup::GbkText result;
    for (int i = 0; i < 600; ++i) result += i % 7 == 3 ? "Morvane(16) " : "\xB0\xA1(1601) ";
    app.Toolkit().SetControlText(app.App().MainWindow()->ByName("编辑框3"),
                                 lookup::GbkView(result));
    auto* box = app.Main<EditBox>("编辑框3");
    ASSERT_GE(box->document()->blockCount(), 3);
    ExpectTextReadsAsShown(box, FromGbk(result));
  }),
            0);
}

TEST(Accessibility, AboutWindowIsAModalDialogWhoseTextReadsAsWritten) {
  Running app;
  EXPECT_EQ(app.Run([&] {
    app.WithAbout([&](QWidget* about) {
      QAccessibleInterface* dialog = Accessible(about);
      EXPECT_EQ(dialog->role(), QAccessible::Dialog);
      EXPECT_EQ(dialog->text(QAccessible::Name), Utf8("关于："));
      EXPECT_TRUE(dialog->state().modal);
      ExpectReads(about, {"按钮1", QAccessible::Button, "关闭窗口", true, false});
      QAccessibleInterface* box = Accessible(app.About("编辑框1"));
      EXPECT_EQ(box->role(), QAccessible::EditableText);
      EXPECT_TRUE(box->state().readOnly);
      EXPECT_TRUE(box->state().multiLine);
      EXPECT_FALSE(box->state().editable);
      QString text = FromGbk(text::kAboutText);
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      ExpectTextReadsAsShown(app.About<EditBox>("编辑框1"), text);
      Press(Qt::Key_Escape);
    });
  }),
            0);
}

}  // namespace
}  // namespace quwei::ui::qt::testing
