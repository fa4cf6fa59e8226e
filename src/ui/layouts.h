// The two window layouts as data: the main window and the About window, every control with its
// form name, kind, place, size, text, font, settings and the operation its click runs. Nothing
// changes a layout while the program runs.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/toolkit.h"

namespace quwei::ui {

enum class Operation {
  None,
  QueryCodes,
  SaveHistory,
  ViewHistory,
  EndProgram,
  CreateShortcut,
  ShowAbout,
  CloseAbout,
};

// One control of a layout: its settings, its font (none: the system's default GUI font) and
// the operation its click runs. The name is unique within its window.
struct ControlLayout : ControlSettings {
  std::optional<FontSpec> font;
  Operation onClick = Operation::None;
};

struct WindowLayout {
  lookup::GbkView caption;
  Size size;                                // outer
  std::span<const ControlLayout> controls;  // in layout order: the first lies on top
};

const WindowLayout& MainWindowLayout();
// Where the main window's two edit boxes stand in its layout: the input box 编辑框1 and the
// read-only results box 编辑框3.
inline constexpr std::size_t kInputBox = 10;
inline constexpr std::size_t kResultsBox = 8;

const WindowLayout& AboutWindowLayout();

// What start-up checks before it uses a layout: a caption, an outer size, at least one control,
// unique names, every control inside the window with a positive size, a click operation only on
// buttons, and at least one tab stop.
bool IsSoundLayout(const WindowLayout& layout);

// The outer size that gives every control of the layout its whole place in the client area,
// under a frame that takes `frame` of the outer size: the layout's own where the frame fits in
// the room that the layout leaves round its controls, otherwise grown by what the frame takes
// beyond that room.
Size OuterSizeFor(const WindowLayout& layout, Size frame);

// The tab order of a layout: its tab stops, read from the last control to the first.
std::vector<std::size_t> TabOrder(const WindowLayout& layout);

}  // namespace quwei::ui
