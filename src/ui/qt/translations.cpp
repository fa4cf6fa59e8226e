#include "ui/qt/translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>

namespace quwei::ui::qt {

std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale) {
  // A translation names the direction of its language, and Qt would mirror every window for
  // Arabic or Hebrew; the layouts are fixed, left to right.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // Qt ships Chinese as zh_CN and zh_TW only: Singapore's Chinese is written as the mainland's,
  // Hong Kong's as Taiwan's, which the language and script alone pick.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
      !translator->load(QLocale(locale.language(), locale.script(), QLocale::AnyTerritory),
                        QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    return nullptr;
  }
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

}  // namespace quwei::ui::qt
