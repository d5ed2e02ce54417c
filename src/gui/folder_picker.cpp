/*
 * Runs a modal folder-only QFileDialog without a parent and returns the answer as UTF-8 with
 * native separators; empty means cancelled or nothing chosen.
 */
#include "gui/folder_picker.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "gui/qt_text.hpp"

namespace quillary::gui {

std::string pickFolder(std::string_view title, std::string_view initialFolder) {
  QFileDialog dialog(nullptr,
                     title.empty() ? QStringLiteral("请选择一个文件夹") : toQString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!initialFolder.empty()) {
    // The folder itself is selected, shown among its neighbours.
    const QFileInfo folder(toQString(initialFolder));
    // "D:/run" opens in "D:/" with "run" highlighted.
    dialog.setDirectory(folder.absolutePath());
    dialog.selectFile(folder.absoluteFilePath());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // An empty selection counts as a cancel.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return {};
  // Native separators mean backslashes on Windows.
  return toStdString(QDir::toNativeSeparators(chosen.first()));
}

}  // namespace quillary::gui
