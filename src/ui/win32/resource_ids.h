// Resource ids shared by the program's .rc script and the Win32 backend. Plain #defines, since
// windres reads this file too.
#pragma once

// The application icon: 32 x 32, 256 colours; the class icon of every window of the program.
#define QUWEI_APP_ICON 1
