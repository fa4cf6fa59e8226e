// Prints the CSS rules that put the page's controls where the main window's layout puts the
// desktop programs' (ui/layouts.cpp), in pixels times the page's scale (--u); assemble.mjs puts
// them into the style sheet in place of its marker. Run under Node at build time.
#include <cstdio>
#include <iterator>
#include <string_view>

#include "ui/layouts.h"

namespace {

// The page's element for each control of the main window, by its form name.
struct Element {
  std::string_view control, id;
};
constexpr Element kElements[] = {
    {"标签2", "inputLabel"},  {"编辑框1", "input"},  {"标签1", "resultsLabel"},
    {"编辑框3", "results"},   {"按钮1", "query"},    {"按钮2", "save"},
    {"按钮3", "viewHistory"}, {"按钮5", "shortcut"}, {"按钮6", "about"},
    {"按钮4", "exit"},        {"标签3", "credit"},
};

}  // namespace

int main() {
  const quwei::ui::WindowLayout& layout = quwei::ui::MainWindowLayout();
  int written = 0;
  for (const Element& e : kElements) {
    for (const quwei::ui::ControlLayout& c : layout.controls) {
      if (c.name != e.control) continue;
      std::printf(
          "#%.*s { left: calc(%d * var(--u)); top: calc(%d * var(--u)); width: calc(%d * "
          "var(--u)); height: calc(%d * var(--u)); }\n",
          static_cast<int>(e.id.size()), e.id.data(), c.position.x, c.position.y, c.size.width,
          c.size.height);
      ++written;
    }
  }
  // Every control has its element, and every element its control.
  if (written != static_cast<int>(layout.controls.size()) ||
      written != static_cast<int>(std::size(kElements))) {
    std::fprintf(stderr, "layout_css: %d of %zu controls have an element\n", written,
                 layout.controls.size());
    return 1;
  }
  return 0;
}
