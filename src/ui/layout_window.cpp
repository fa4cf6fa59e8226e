/*
 * Looks a control up by its layout name; `controls` must match the layout index for index.
 */
#include "ui/layout_window.h"

namespace quwei::ui {

Control LayoutWindow::ByName(std::string_view name) const {
  for (std::size_t i = 0; i < layout->controls.size(); ++i) {
    if (layout->controls[i].name == name) return controls[i];
  }
  return Control::None;
}

}  // namespace quwei::ui
