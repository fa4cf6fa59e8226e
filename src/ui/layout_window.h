// A window made from a layout, as the application keeps it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ui/layouts.h"
#include "ui/toolkit.h"

namespace quwei::ui {

// A window made from a layout: its handle and its controls, in layout order.
struct LayoutWindow {
  const WindowLayout* layout = nullptr;
  Window window = Window::None;
  std::vector<Control> controls;
  Control lastFocused = Control::None;  // when the window was last deactivated

  Control ByName(std::string_view name) const;
  // The control at `index` of the layout; Control::None if there is none.
  Control At(std::size_t index) const {
    return index < controls.size() ? controls[index] : Control::None;
  }
};

}  // namespace quwei::ui
