#include <QApplication>
#include <QTimer>

#include "gui/main_window.hpp"
#include "gui/screenshots.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quillary::gui::MainWindow window;
  window.setWindowTitle("Quillaryv10.7");
  window.show();
  if (app.arguments().contains("--quit-after-ready")) QTimer::singleShot(0, &app, &QApplication::quit);
  int i = app.arguments().indexOf("--screenshot");
  if (i > 0) { window.activateWindow(); QApplication::processEvents(); return quillary::gui::saveScreenshots(window, app.arguments().value(i + 1)) > 0 ? 0 : 1; }
  return app.exec();
}
