#include "gui/folder_picker.hpp"

#include <QDir>
#include <QFileDialog>

#include "gui/qt_text.hpp"

namespace quillary::gui {

std::string pickFolder(std::string_view title, std::string_view initialFolder) {
  const QString caption = title.empty() ? QStringLiteral("请选择一个文件夹") : toQString(title);
  const QString folder = QFileDialog::getExistingDirectory(nullptr, caption, toQString(initialFolder),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return {};
  return toStdString(QDir::toNativeSeparators(folder));
}

}  // namespace quillary::gui
