/*
 * Pins the two window layouts to exact values: the position, size, text, font and behaviour of
 * their controls, and what OuterSizeFor and TabOrder derive from them. Expected rows stand in
 * layout order, and tests address controls by that index, so moving a row changes the indices, the
 * operation list and the tab order together. Chinese text is compared as GBK bytes, two to a
 * character, so substring lengths count bytes. The layouts are read as plain data, and no window
 * is created.
 */
#include "ui/layouts.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/texts.h"

namespace quwei::ui {
namespace {

// One expected control. Its place in the list matters, since ExpectRows pairs rows with controls
// by index.
struct Row {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  std::string_view text;
  const char* font;  // "" for the default GUI font, else "face height"
};

// Turns a font into one comparable string of face, height and weight, such as "song -16 400". An
// unknown face shows as "?", and italic, underline or strikeout adds " flags", so a row without
// that suffix also checks that all three are off.
std::string FontOf(const ControlLayout& c) {
  if (!c.font) return "";
  return std::string(c.font->face.view() == text::kSongFace  ? "song"
                     : c.font->face.view() == text::kKaiFace ? "kai"
                                                             : "?") +
         " " + std::to_string(c.font->height) + " " + std::to_string(c.font->weight) +
         (c.font->italic || c.font->underline || c.font->strikeOut ? " flags" : "");
}

void ExpectRows(const WindowLayout& layout, std::initializer_list<Row> rows) {
  // A wrong count returns from this helper before the loop, which would otherwise index past the
  // last control.
  ASSERT_EQ(layout.controls.size(), rows.size());
  std::size_t i = 0;
  for (const Row& r : rows) {
    const ControlLayout& c = layout.controls[i++];
    // Adds the row's name to any failure below, which would otherwise show only the two values.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(c.name, r.name);
    EXPECT_EQ(c.kind, r.kind);
    EXPECT_EQ(c.position, (Point{r.left, r.top}));
    EXPECT_EQ(c.size, (Size{r.width, r.height}));
    EXPECT_EQ(c.text.view(), r.text);
    EXPECT_EQ(FontOf(c), r.font);
  }
}

TEST(Layouts, MainWindowHasItsElevenControlsInLayoutOrder) {
  const WindowLayout& m = MainWindowLayout();
  EXPECT_EQ(m.caption.view(), "MorvaneVer1.0");
  EXPECT_EQ(m.size, (Size{587, 441}));
  using K = ControlKind;
  ExpectRows(m, {
                    {"按钮6", K::Button, 392, 352, 80, 24, text::kAboutButtonCaption, ""},
                    {"按钮5", K::Button, 296, 352, 80, 24, text::kShortcutCaption, ""},
                    {"标签3", K::Label, 256, 384, 312, 24, text::kCreditLine, ""},
                    {"按钮4", K::Button, 488, 352, 80, 24, text::kExitCaption, ""},
                    {"按钮3", K::Button, 200, 352, 80, 24, text::kViewHistoryCaption, ""},
                    {"按钮2", K::Button, 104, 352, 80, 24, text::kSaveCaption, ""},
                    {"标签1", K::Label, 8, 120, 96, 24, text::kResultsLabel, "song -16 400"},
                    {"标签2", K::Label, 8, 8, 104, 16, text::kInputLabel, "song -16 400"},
                    {"编辑框3", K::EditBox, 8, 152, 568, 200, "", "kai -19 400"},
                    {"按钮1", K::Button, 8, 352, 80, 24, text::kQueryCaption, ""},
                    {"编辑框1", K::EditBox, 8, 32, 568, 80, "", "song -16 400"},
                });
  // Indices 8 and 10 are the places of the two edit boxes in the table above; the labels and
  // buttons fill the rest.
  const ControlLayout& results = m.controls[8];
  const ControlLayout& input = m.controls[10];
  EXPECT_TRUE(results.readOnly);
  EXPECT_FALSE(input.readOnly);
  // Only the results, a list of entries, keep each entry on one line; typed text wraps as prose.
  EXPECT_TRUE(results.wrapsOnlyAtSpaces);
  EXPECT_FALSE(input.wrapsOnlyAtSpaces);
  EXPECT_EQ(results.textColour, Colour::Of(255, 0, 0));
  EXPECT_EQ(input.textColour, Colour::Of(0, 0, 0));
  for (const ControlLayout* box : {&results, &input}) {
    EXPECT_EQ(box->background, Colour::Of(255, 255, 255));
    EXPECT_TRUE(box->verticalScrollBar);
    EXPECT_EQ(box->border, EditBorder::SunkenEdge);
  }
  EXPECT_EQ(m.controls[2].background, Colour::Face());
  // One entry for each control, in the same order as the rows. The six buttons, at 0, 1, 3, 4, 5
  // and 9, have an operation; labels and edit boxes have None.
  const Operation ops[] = {
      Operation::ShowAbout,   Operation::CreateShortcut, Operation::None, Operation::EndProgram,
      Operation::ViewHistory, Operation::SaveHistory,    Operation::None, Operation::None,
      Operation::None,        Operation::QueryCodes,     Operation::None};
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(m.controls[i].onClick, ops[i]) << i;
  // Five GBK characters of two bytes each make the 10 bytes compared.
  EXPECT_EQ(m.controls[2].text.view().substr(0, 10),
            "\xB3\xCC\xD0\xF2\xC9\xE8\xBC\xC6\xA3\xBA");  // 程序设计：
}

TEST(Layouts, EditBoxesAreNamedForScreenReadersAsTheirLabelsWithoutTheColon) {
  const WindowLayout& m = MainWindowLayout();
  EXPECT_EQ(m.controls[kInputBox].accessibleName.view(),
            "\xCA\xE4\xC8\xEB\xBA\xBA\xD7\xD6");  // 输入汉字
  EXPECT_EQ(m.controls[kResultsBox].accessibleName.view(),
            "\xBA\xBA\xD7\xD6\xC7\xF8\xCE\xBB\xC2\xEB");  // 汉字区位码
  // Every other control is named by its own text.
  for (std::size_t i = 0; i < m.controls.size(); ++i) {
    // Skips the two boxes checked above, so a control given an accessible name of its own has to
    // be added here.
    if (i != kInputBox && i != kResultsBox) {
      EXPECT_EQ(m.controls[i].accessibleName.view(), "") << i;
    }
  }
  for (const ControlLayout& c : AboutWindowLayout().controls)
    EXPECT_EQ(c.accessibleName.view(), "");
}

TEST(Layouts, AboutWindowHasItsButtonOverItsText) {
  const WindowLayout& a = AboutWindowLayout();
  EXPECT_EQ(a.caption.view(), "\xB9\xD8\xD3\xDA\xA3\xBA");  // 关于：
  EXPECT_EQ(a.size, (Size{380, 256}));
  ExpectRows(a, {
                    {"按钮1", ControlKind::Button, 8, 200, 352, 24, text::kCloseAboutCaption, ""},
                    {"编辑框1", ControlKind::EditBox, 8, 8, 352, 192, text::kAboutText, ""},
                });
  EXPECT_EQ(a.controls[0].onClick, Operation::CloseAbout);
  // Together with the button at row 0, this matches the tab order {0} expected of this window in
  // the last test.
  EXPECT_FALSE(a.controls[1].tabStop);
  EXPECT_TRUE(a.controls[1].readOnly);
  EXPECT_FALSE(a.controls[1].verticalScrollBar);
  EXPECT_TRUE(a.controls[1].scrollsWithWindowKeys);
  EXPECT_FALSE(a.controls[1].wrapsOnlyAtSpaces);
  EXPECT_EQ(a.controls[1].border, EditBorder::RaisedOuterSunkenInner);
}

TEST(Layouts, AboutTextHasElevenLinesThatBeginAsTheyShould) {
  std::vector<std::string> lines;
  std::string_view t = text::kAboutText;
  // Each round finds a line break, stores what precedes it and cuts off the line and its two-byte
  // break. The text after the last break never enters the loop and is added below, so ten breaks
  // give eleven lines.
  for (std::size_t at; (at = t.find("\r\n")) != std::string_view::npos; t.remove_prefix(at + 2)) {
    lines.emplace_back(t.substr(0, at));
  }
  lines.emplace_back(t);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], std::string(14, ' ') + "MorvaneVer1.0");
  for (int i : {1, 3, 5, 7, 9}) EXPECT_EQ(lines[i], "") << i;
  EXPECT_EQ(lines[2].substr(0, 2), "1.");
  EXPECT_NE(lines[2].find("\xB4\xF3\xBC\xD2,"), std::string::npos);  // 大家, with an ASCII comma
  // The 2 bytes are "4." and the 12 are six GBK characters.
  EXPECT_EQ(lines[8].substr(0, 2 + 12), "4.\xC8\xE7\xB7\xA2\xCF\xD6\xB4\xED\xCE\xF3\xA3\xAC");
  EXPECT_EQ(lines[8].substr(lines[8].size() - 2), "\xA3\xA1");  // ends with ！
  // Eighteen spaces of indent, then four GBK characters in 8 bytes.
  EXPECT_EQ(lines[10].substr(0, 18 + 8), std::string(18, ' ') + "\xD6\xC6\xD7\xF7\xC8\xCB\xA3\xBA");
}

// The main window's controls reach 576 x 408 of its client area, the About window's 360 x 224:
// a frame of up to 11 x 33 (20 x 32) leaves the outer size as it is, a thicker one adds what it
// takes beyond that.
TEST(Layouts, OuterSizeGrowsByWhatAFrameTakesBeyondTheRoomLeftForIt) {
  struct Case {
    // Held by reference, so the layout must outlive the case; `main` and `about` are declared
    // before the loop for that.
    const WindowLayout& layout;
    Size frame, outer;
  };
  const WindowLayout& main = MainWindowLayout();
  const WindowLayout& about = AboutWindowLayout();
  // Width and height are worked out apart, each as the larger of the layout's size and the
  // controls' reach plus the frame. For {6, 34} on the main window, 576 + 6 = 582 stays within
  // 587, but 408 + 34 = 442 exceeds 441, giving {587, 442}. For {30, 50} on the About window both
  // grow: 360 + 30 = 390 and 224 + 50 = 274.
  for (const Case& c : {
           Case{main, {0, 0}, {587, 441}},
           Case{main, {6, 25}, {587, 441}},    // Wine's frame
           Case{main, {11, 33}, {587, 441}},   // just fits
           Case{main, {6, 34}, {587, 442}},    // one more pixel
           Case{main, {2, 38}, {587, 446}},    // a 37-pixel title bar and a 1-pixel border
           Case{main, {40, 20}, {616, 441}},   // wide borders
           Case{about, {20, 32}, {380, 256}},  // just fits
           Case{about, {6, 33}, {380, 257}},   // Qt's decorations on Wayland
           Case{about, {14, 37}, {380, 261}},  // Windows 10's
           Case{about, {30, 50}, {390, 274}},
       }) {
    EXPECT_EQ(OuterSizeFor(c.layout, c.frame), c.outer)
        << c.layout.size.width << " frame " << c.frame.width << "x" << c.frame.height;
  }
}

TEST(Layouts, TabOrderIsTheLayoutReadBackwardsWithoutLabels) {
  // Going down from row 10, the labels at 7, 6 and 2 drop out. Tab therefore starts at the input
  // box, goes to the query button and the results, and ends at the About button.
  EXPECT_EQ(TabOrder(MainWindowLayout()), (std::vector<std::size_t>{10, 9, 8, 5, 4, 3, 1, 0}));
  // Row 1 is an edit box, not a label; it is missing here because its tabStop is false.
  EXPECT_EQ(TabOrder(AboutWindowLayout()), (std::vector<std::size_t>{0}));
  EXPECT_TRUE(IsSoundLayout(MainWindowLayout()));
  EXPECT_TRUE(IsSoundLayout(AboutWindowLayout()));
}

}  // namespace
}  // namespace quwei::ui
