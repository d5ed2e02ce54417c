// One QApplication for every window test, drawn offscreen (also when ctest lists
// the tests at build time).
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gui/qt_translations.hpp"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  quillary::gui::installQtChineseTranslations(app);
  // Tests close windows and open new ones; the application lives on.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
