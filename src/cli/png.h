// A picture as the bytes of a PNG file, with libpng. POSIX builds only.
#pragma once

#include <string>

#include "cli/glyph_sheet.h"

namespace quwei::cli {

// False, with `error`, if libpng fails.
bool EncodePng(const RgbImage& image, std::string& png, std::string& error);

}  // namespace quwei::cli
