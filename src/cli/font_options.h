// The options of quwei-cli's dot-matrix font export (--font, --hzk, --glyphs, --glyph-sheet and
// the options that shape them), and their part of --help. Kept apart from main.cpp's own options:
// main.cpp hands each argument here first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/font_export.h"

namespace quwei::cli {

enum class FontExport { kNone, kHzk, kGlyphs, kSheet };

struct FontOptions {
  FontExport mode = FontExport::kNone;
  std::string modeOption;   // the option that chose the mode, for messages
  std::string shapeOption;  // the first option that shapes an export, for messages
  std::optional<std::string> font;
  int size = 0;  // the strike's pixel size; 0: the font's only one
  std::optional<ZoneRange> zones;
  int sheetZone = 0;
  std::optional<ScanOrder> order;
  bool invert = false;
  std::optional<std::string> output;
};

// Takes args[i], and args[i + 1] for "-o FILE", if it is an option of the font export: the
// number of arguments taken, 0 when args[i] is none of them, or -1 with `error` set when it is
// one but wrong.
int TakeFontOption(const std::vector<std::string>& args, std::size_t i, FontOptions& options,
                   std::string& error);

// Once every option is read: what does not go together, if anything. `otherMode` is the option
// that chose one of the other modes (--table, --json, --decode), or empty.
std::optional<std::string> CheckFontOptions(const FontOptions& options, std::string_view otherMode,
                                            bool gbk, const std::vector<std::string>& files);

// The font export's part of --help, with the offset rule for the choice that `args` make.
std::string FontUsageText(const std::vector<std::string>& args);

}  // namespace quwei::cli
