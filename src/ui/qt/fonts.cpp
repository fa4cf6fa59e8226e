#include "ui/qt/fonts.h"

#include <QFontMetricsF>
#include <QStringList>
#include <cmath>

#include "ui/qt/qt_text.h"
#include "ui/texts.h"

namespace quwei::ui::qt {
namespace {

// The pixel size a font gets when the Windows height is 0 ("a reasonable default").
constexpr int kDefaultPixelSize = 12;

}  // namespace

void InstallFontSubstitutions() {
  // Noto Serif CJK SC is the Song style of SimSun; the sans face and AR PL UMing only in case
  // the serif one is missing.
  QFont::insertSubstitutions(FromGbk(text::kSongFace), {QStringLiteral("Noto Serif CJK SC"),
                                                        QStringLiteral("Noto Sans CJK SC"),
                                                        QStringLiteral("AR PL UMing CN")});
  QFont::insertSubstitutions(FromGbk(text::kKaiFace),
                             {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                              QStringLiteral("Noto Serif CJK SC")});
}

QFont QFontFor(const FontSpec& params) {
  QFont font(FromGbk(params.face.view()));
  if (params.height < 0) {
    font.setPixelSize(-params.height);
  } else if (params.height > 0) {
    // Qt sizes by the em; scale one measured size so that ascent plus descent is the height.
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(100.0 * params.height / cell))));
  } else {
    font.setPixelSize(kDefaultPixelSize);
  }
  font.setWeight(
      static_cast<QFont::Weight>(std::clamp(params.weight == 0 ? 400 : params.weight, 1, 1000)));
  font.setItalic(params.italic);
  font.setUnderline(params.underline);
  font.setStrikeOut(params.strikeOut);
  return font;
}

QFont DefaultGuiFont() {
  return QFontFor(FontSpec{lookup::GbkView(text::kSongFace), -kDefaultPixelSize});
}

}  // namespace quwei::ui::qt
