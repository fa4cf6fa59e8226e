// Fonts of the Qt backend: the Windows faces the layouts name, found on Linux through Qt's font
// substitution, and the Windows font height turned into Qt's pixel size.
#pragma once

#include <QFont>

#include "ui/toolkit.h"

namespace quwei::ui::qt {

// Maps "宋体" (SimSun, a Song/Ming face) and "楷体_GB2312" (a Kai face) to the faces that Debian
// ships in fonts-noto-cjk and fonts-arphic-ukai. Once per process, before any font is made.
void InstallFontSubstitutions();

// A font from a Windows font description. A negative height is the character (em) height in
// pixels, which is Qt's pixel size; a positive one is the cell height (ascent plus descent).
QFont QFontFor(const FontSpec& params);

// What stands for the system's default GUI font: "宋体" at 12 pixels, DEFAULT_GUI_FONT of a
// Simplified Chinese Windows (9 points at 96 dpi).
QFont DefaultGuiFont();

}  // namespace quwei::ui::qt
