/*
 * Holds both windows as compile-time tables and derives from them what is needed to build a
 * window. Small helpers fill in the rows for buttons and labels, while edit boxes are written out
 * in full. Row order carries meaning: it is the z-order and, read backwards, the tab order, and
 * two fixed indexes point into the main table. The functions at the end work on whichever layout
 * they are given, checking it, fitting its outer size to a frame and listing its tab stops.
 */
#include "ui/layouts.h"

#include <algorithm>
#include <vector>

#include "ui/texts.h"

namespace quwei::ui {
namespace {

constexpr FontSpec kSong16{lookup::GbkView(text::kSongFace), -16};
constexpr FontSpec kKai19{lookup::GbkView(text::kKaiFace), -19};
constexpr Colour kBlack = Colour::Of(0, 0, 0);
constexpr Colour kRed = Colour::Of(255, 0, 0);
constexpr Colour kWhite = Colour::Of(255, 255, 255);
constexpr Colour kFace = Colour::Face();

// An edit box is named for screen readers by its label: the label's text without the
// full-width colon at its end.
constexpr lookup::GbkView WithoutColon(std::string_view label) {
  // The two bytes form one GBK character, so they are cut together; a label without this ending
  // comes back whole.
  constexpr std::string_view kFullWidthColon = "\xA3\xBA";  // ：
  return lookup::GbkView(label.ends_with(kFullWidthColon)
                             ? label.substr(0, label.size() - kFullWidthColon.size())
                             : label);
}

constexpr ControlLayout Button(std::string_view name, int left, int top, std::string_view caption,
                               Operation op, int width = 80, int height = 24) {
  // The inner braces fill the ControlSettings base, and the font and the click operation follow.
  // Every button is a tab stop and has no font of its own.
  return {{.name = name,
           .kind = ControlKind::Button,
           .position = {left, top},
           .size = {width, height},
           .text = lookup::GbkView(caption),
           .tabStop = true,
           .textColour = kBlack,
           .background = kFace},
          std::nullopt,
          op};
}

// A label gets Operation::None because IsSoundLayout rejects a click operation on anything but a
// button.
constexpr ControlLayout Label(std::string_view name, int left, int top, int width, int height,
                              std::string_view caption, std::optional<FontSpec> font) {
  return {{.name = name,
           .kind = ControlKind::Label,
           .position = {left, top},
           .size = {width, height},
           .text = lookup::GbkView(caption),
           .textColour = kBlack,
           .background = kFace},
          font,
          Operation::None};
}

// The main window, in layout order: 按钮6 on top, 编辑框1 at the bottom of the z-order.
constexpr ControlLayout kMainControls[] = {
    Button("按钮6", 392, 352, text::kAboutButtonCaption, Operation::ShowAbout),
    Button("按钮5", 296, 352, text::kShortcutCaption, Operation::CreateShortcut),
    Label("标签3", 256, 384, 312, 24, text::kCreditLine, std::nullopt),
    Button("按钮4", 488, 352, text::kExitCaption, Operation::EndProgram),
    Button("按钮3", 200, 352, text::kViewHistoryCaption, Operation::ViewHistory),
    Button("按钮2", 104, 352, text::kSaveCaption, Operation::SaveHistory),
    Label("标签1", 8, 120, 96, 24, text::kResultsLabel, kSong16),
    Label("标签2", 8, 8, 104, 16, text::kInputLabel, kSong16),
    {{.name = "编辑框3",
      .kind = ControlKind::EditBox,
      .position = {8, 152},
      .size = {568, 200},
      .text = lookup::GbkView(""),
      .accessibleName = WithoutColon(text::kResultsLabel),
      .tabStop = true,
      .readOnly = true,
      .verticalScrollBar = true,
      .wrapsOnlyAtSpaces = true,
      .border = EditBorder::SunkenEdge,
      .textColour = kRed,
      .background = kWhite},
     kKai19,
     Operation::None},
    Button("按钮1", 8, 352, text::kQueryCaption, Operation::QueryCodes),
    {{.name = "编辑框1",
      .kind = ControlKind::EditBox,
      .position = {8, 32},
      .size = {568, 80},
      .text = lookup::GbkView(""),
      .accessibleName = WithoutColon(text::kInputLabel),
      .tabStop = true,
      .readOnly = false,
      .verticalScrollBar = true,
      .border = EditBorder::SunkenEdge,
      .textColour = kBlack,
      .background = kWhite},
     kSong16,
     Operation::None},
};

// The indexes count table rows from 0: 编辑框3 is the ninth row, so 8, and 编辑框1 the eleventh, so 10.
// Inserting a row above either one without updating its index stops the build here.
static_assert(kMainControls[kInputBox].name == "编辑框1" &&
              kMainControls[kInputBox].kind == ControlKind::EditBox);
static_assert(kMainControls[kResultsBox].name == "编辑框3" &&
              kMainControls[kResultsBox].kind == ControlKind::EditBox);

// The names repeat those of the main window, since they need to be unique only within one window.
// The text box is no tab stop, which leaves the button to satisfy IsSoundLayout.
constexpr ControlLayout kAboutControls[] = {
    Button("按钮1", 8, 200, text::kCloseAboutCaption, Operation::CloseAbout, 352, 24),
    {{.name = "编辑框1",
      .kind = ControlKind::EditBox,
      .position = {8, 8},
      .size = {352, 192},
      .text = lookup::GbkView(text::kAboutText),
      .tabStop = false,
      .readOnly = true,
      .verticalScrollBar = false,
      .scrollsWithWindowKeys = true,  // it holds more than it shows
      .border = EditBorder::RaisedOuterSunkenInner,
      .textColour = kBlack,
      .background = kWhite},
     std::nullopt,
     Operation::None},
};

// A layout only views its table through a span. Both tables have static storage, so the references
// handed out below stay valid while the program runs.
constexpr WindowLayout kMainLayout{lookup::GbkView(text::kMainCaption), {587, 441}, kMainControls};
constexpr WindowLayout kAboutLayout{
    lookup::GbkView(text::kAboutCaption), {380, 256}, kAboutControls};

}  // namespace

const WindowLayout& MainWindowLayout() {
  return kMainLayout;
}
const WindowLayout& AboutWindowLayout() {
  return kAboutLayout;
}

bool IsSoundLayout(const WindowLayout& layout) {
  if (layout.caption.empty() || layout.size.width <= 0 || layout.size.height <= 0) return false;
  if (layout.controls.empty()) return false;
  bool anyTabStop = false;
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    const ControlLayout& c = layout.controls[i];
    if (c.name.empty() || c.size.width <= 0 || c.size.height <= 0) return false;
    // Edges are measured against the outer size with no allowance for a frame, which OuterSizeFor
    // handles. A control may touch the right or bottom limit exactly.
    if (c.position.x < 0 || c.position.y < 0 || c.position.x + c.size.width > layout.size.width ||
        c.position.y + c.size.height > layout.size.height) {
      return false;
    }
    if (c.onClick != Operation::None && c.kind != ControlKind::Button) return false;
    // Comparing with earlier rows only still covers each pair once.
    for (std::size_t j = 0; j < i; ++j) {
      if (layout.controls[j].name == c.name) return false;
    }
    anyTabStop = anyTabStop || c.tabStop;
  }
  return anyTabStop;
}

Size OuterSizeFor(const WindowLayout& layout, Size frame) {
  Size needed;  // the client area that the controls take, from its top-left corner
  for (const ControlLayout& c : layout.controls) {
    needed.width = std::max(needed.width, c.position.x + c.size.width);
    needed.height = std::max(needed.height, c.position.y + c.size.height);
  }
  // Width and height grow independently. The main window's controls reach 576 by 408 inside 587 by
  // 441, leaving 11 by 33 for the frame. A frame of 10 by 30 keeps the layout's size, while one of
  // 16 by 39 gives 592 by 447.
  return {std::max(layout.size.width, needed.width + frame.width),
          std::max(layout.size.height, needed.height + frame.height)};
}

std::vector<std::size_t> TabOrder(const WindowLayout& layout) {
  std::vector<std::size_t> order;
  // The test comes before the decrement, so the unsigned index runs from the last row down to 0
  // and an empty layout skips the loop. For the main window the order begins 10, 9, 8: the input
  // box, the query button, the results box.
  for (std::size_t i = layout.controls.size(); i-- > 0;) {
    if (layout.controls[i].tabStop) order.push_back(i);
  }
  return order;
}

}  // namespace quwei::ui
