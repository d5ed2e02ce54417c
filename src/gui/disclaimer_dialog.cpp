#include "gui/disclaimer_dialog.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "gui/qt_text.hpp"
#include "platform/disclaimer.hpp"

namespace quillary::gui {

bool passDisclaimer() {
  if (disclaimerAccepted()) return true;
  QMessageBox box(QMessageBox::Information, toQString(kDisclaimerCaption),
                  toWidgetText(kDisclaimerText), QMessageBox::Ok | QMessageBox::Cancel);
  // The text asks the user to click "确定".
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
  // Enter agrees, as the text asks; Escape still cancels.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  if (box.exec() != QMessageBox::Ok) return false;
  if (const Status recorded = recordDisclaimerAccepted(); !recorded) {
    // The program may still be used; only the question comes back next time.
    QMessageBox::warning(nullptr, toQString(kDisclaimerCaption),
                         toQString("无法记住您的同意，下次启动时会再次询问：" + recorded.error()));
  }
  return true;
}

}  // namespace quillary::gui
