#include "gui/screenshots.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>
#include <chrono>

#include "gui/main_window.hpp"
#include "gui/qt_text.hpp"

namespace quillary::gui {

int saveScreenshots(MainWindow& window, const QString& folder) {
  QDir().mkpath(folder);
  auto* outer = qobject_cast<QTabWidget*>(window.control(ctl::MainTabs));
  if (!outer) return 0;
  int written = 0;
  auto shoot = [&](const QString& name) {
    // Views fill from listings off the window thread: give them their moment.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 800) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The status bar as it looks while articles are generated.
    window.showProgress(ctl::StartGenerate, 3, 10, std::chrono::milliseconds(95'000));
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    if (picture.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(written + 1).arg(name))))
      ++written;
  };
  for (int i = 0; i < outer->count(); ++i) {
    outer->setCurrentIndex(i);
    auto* inner = outer->widget(i)->findChild<QTabWidget*>();
    if (!inner) {
      shoot(outer->tabText(i));
      continue;
    }
    for (int j = 0; j < inner->count(); ++j) {
      inner->setCurrentIndex(j);
      shoot(outer->tabText(i) + QLatin1Char('-') + inner->tabText(j));
      // Pages with a second view behind a check box are shown both ways.
      if (auto* toggle = inner->widget(j)->findChild<QCheckBox*>(QStringLiteral("对照显示"))) {
        toggle->click();
        shoot(outer->tabText(i) + QLatin1Char('-') + inner->tabText(j) + QStringLiteral("-对照"));
        toggle->click();
      }
    }
    inner->setCurrentIndex(0);
  }
  outer->setCurrentIndex(0);
  return written;
}

}  // namespace quillary::gui
