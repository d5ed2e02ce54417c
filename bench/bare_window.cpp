// The yardstick for the window's start-up: a Qt window of the same size with one
// tab control, shown and left at once, as `quillary --quit-after-ready` does.
#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QTabWidget);
  window.resize(964, 640);
  window.show();
  QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  return app.exec();
}
