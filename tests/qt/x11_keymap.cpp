/*
 * Searches the keyboard mapping from the highest keycode down and gives the keysym to a code whose
 * symbols are all empty; a keysym that already has a code changes nothing.
 */
#include "x11_keymap.h"

#include <X11/Xlib.h>

namespace quwei::testing {

bool BindKeysym(unsigned long keysym) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool bound = XKeysymToKeycode(display, keysym) != 0;
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym* map =
      bound ? nullptr
            : XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
  for (int code = high; map && !bound && code >= low; --code) {  // the spare codes are high
    // The map is flat: with low 8 and perCode 7, code 10 starts at symbol 14.
    const KeySym* syms = map + (code - low) * perCode;
    bool spare = true;
    for (int i = 0; i < perCode; ++i) spare = spare && syms[i] == NoSymbol;
    if (!spare) continue;
    KeySym sym = keysym;
    XChangeKeyboardMapping(display, code, 1, &sym, 1);
    XSync(display, False);
    bound = XKeysymToKeycode(display, keysym) == code;
  }
  if (map) XFree(map);
  XCloseDisplay(display);
  return bound;
}

}  // namespace quwei::testing
