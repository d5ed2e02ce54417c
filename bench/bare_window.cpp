// The yardstick for the window's start-up: a Qt window of the same size with one
// tab control whose captions are Chinese (so the CJK font is loaded as in the real
// window), shown and left at once, as `quillary --quit-after-ready` does.
#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  auto* tabs = new QTabWidget;
  for (const char* caption : {"采集数据", "生成文章", "全局设置", "日志"})
    tabs->addTab(new QWidget, QString::fromUtf8(caption));
  window.setCentralWidget(tabs);
  window.resize(964, 640);
  window.show();
  QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  return app.exec();
}
