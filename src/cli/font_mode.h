// The font export's run: the font opened, the export made, the file written whole or not at all.
// font_mode_posix.cpp does it with FreeType and libpng; the Windows build, which has neither,
// says so (font_mode_win32.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli/font_options.h"

namespace quwei::cli {

// The exit status: 0; 1 when the export was written but left something out (a character outside
// GB 2312, a glyph the font lacks, ink outside the cell); 2 when nothing was written.
int RunFontExport(const FontOptions& options, const std::vector<std::string>& files, bool gbk);

// The pixel size of the font that `options` name (or of the default), or 0 when it cannot be had.
int FontCellSize(const FontOptions& options);

}  // namespace quwei::cli
