// What a window manager sends when the user clicks a window's close box, for the tests of the
// built program; apart, so that the Xlib macros stay out of the tests.
#pragma once

namespace quwei::testing {

// WM_PROTOCOLS / WM_DELETE_WINDOW to `window` on $DISPLAY; false if the display cannot be opened.
bool SendCloseRequest(unsigned long window);

}  // namespace quwei::testing
