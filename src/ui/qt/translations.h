// Qt's own texts (the OK of a box, the Copy and Select All of an edit box's menu) in the user's
// language, from the translations that Qt ships (Debian's qt6-translations-l10n); Qt's English
// where there are none. The program's own texts are texts.h's, in Chinese whatever the language.
#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace quwei::ui::qt {

// Installs Qt's translation for `locale` into the application, for as long as the translator
// returned lives; null where Qt has none for that language. The windows stay left to right
// whatever the language: their layout is fixed.
std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale);

}  // namespace quwei::ui::qt
