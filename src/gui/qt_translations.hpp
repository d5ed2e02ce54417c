#pragma once
// Qt's own texts (message box buttons, the folder picker) in Chinese, like the rest
// of the window.
#include <QCoreApplication>

namespace quillary::gui {

// Loads Qt's zh_CN translations from where Qt keeps them; false when they are not
// installed (Qt's dialogs then speak English).
bool installQtChineseTranslations(QCoreApplication& app);

}  // namespace quillary::gui
