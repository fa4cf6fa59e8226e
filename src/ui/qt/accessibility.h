// What screen readers read of the Qt backend's widgets (QAccessible, AT-SPI on Linux) where Qt's
// own interfaces read them wrong: the painted labels as static text, the windows as a frame and
// a modal dialog, and a read-only box without the line breaks it puts in itself.
#pragma once

namespace quwei::ui::qt {

// Installs the interfaces for our widgets; once is enough, again does nothing.
void InstallAccessibility();

}  // namespace quwei::ui::qt
