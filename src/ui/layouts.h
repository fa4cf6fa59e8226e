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

struct ControlLayout {
  std::string_view name;  // the form name, unique within its window (UTF-8, for the code's use)
  ControlKind kind;
  Point position;
  Size size;
  std::string_view text;         // GBK
  std::optional<FontSpec> font;  // none: the system's default GUI font
  bool tabStop = false;
  bool readOnly = false;
  bool verticalScrollBar = false;
  EditBorder border = EditBorder::SunkenEdge;
  Colour textColour = Colour::Of(0, 0, 0);
  Colour background = Colour::Of(255, 255, 255);
  Operation onClick = Operation::None;
};

struct WindowLayout {
  std::string_view caption;                 // GBK
  Size size;                                // outer
  std::span<const ControlLayout> controls;  // in layout order: the first lies on top
};

const WindowLayout& MainWindowLayout();
const WindowLayout& AboutWindowLayout();

// What start-up checks before it uses a layout: a caption, an outer size, at least one control,
// unique names, every control inside the window with a positive size, a click operation only on
// buttons, and at least one tab stop.
bool IsSoundLayout(const WindowLayout& layout);

// The tab order of a layout: its tab stops, read from the last control to the first.
std::vector<std::size_t> TabOrder(const WindowLayout& layout);

}  // namespace quwei::ui
