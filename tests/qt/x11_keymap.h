// Keys that the X keyboard has no key for, given one for the rest of the display's session, for
// the tests of the built program; apart, so that the Xlib macros stay out of the tests.
#pragma once

namespace quwei::testing {

// Binds `keysym` (a Unicode character is 0x01000000 plus its code point) to a keycode that has
// none, unless one already has it, so that xdotool types it on that key. xdotool would otherwise
// bind a spare key for the moment of its stroke only, and a program that reads the stroke after
// the binding is undone gets no character. False if the display cannot be opened or has no
// spare keycode.
bool BindKeysym(unsigned long keysym);

}  // namespace quwei::testing
