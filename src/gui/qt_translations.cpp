/*
 * Installs Qt's own zh_CN translations; the translator is parented to the application, so it lives
 * as long as the application, and it is deleted at once when loading or installing fails.
 */
#include "gui/qt_translations.hpp"

#include <QLibraryInfo>
#include <QTranslator>

namespace quillary::gui {

bool installQtChineseTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace quillary::gui
