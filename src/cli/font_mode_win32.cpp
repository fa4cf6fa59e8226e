// The Windows build has no FreeType and no libpng: the font export says so, and where to find it.
#include "cli/font_mode.h"
#include "cli/io.h"

namespace quwei::cli {

int RunFontExport(const FontOptions& options, const std::vector<std::string>&, bool) {
  const std::string line = "quwei-cli: '" + options.modeOption +
                           "': the Windows build of quwei-cli has no font export (it reads fonts "
                           "with FreeType, which this build lacks); use the Linux quwei-cli\n";
  std::string ignored;
  WriteAll(kStandardError, line.data(), line.size(), ignored);
  return 2;
}

int FontCellSize(const FontOptions&) {
  return 0;
}

}  // namespace quwei::cli
