// The desktop program: disclaimer, single instance, the main window, a bounded exit.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"
#include "gui/app_window.hpp"
#include "gui/disclaimer_dialog.hpp"
#include "gui/qt_text.hpp"
#include "gui/qt_translations.hpp"
#include "gui/screenshots.hpp"
#include "gui/single_instance.hpp"
#include "platform/single_instance.hpp"
#include "support/file_util.hpp"

namespace {

using namespace quillary;

// Running jobs get this long to end after the window closed.
constexpr std::chrono::milliseconds kJobGrace{3000};

QString optionValue(const QStringList& args, const QString& name) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillary"));
  if (!gui::installQtChineseTranslations(app)) {
    std::fprintf(
        stderr,
        "quillary: Qt's Chinese translations are not installed; its dialogs speak English\n");
  }
  const QStringList args = QApplication::arguments();
  const bool quitAfterReady = args.contains(QStringLiteral("--quit-after-ready"));
  const QString screenshotFolder = optionValue(args, QStringLiteral("--screenshot"));

  const std::filesystem::path runDir = resolveRunDirectory(argc, argv);
  // Installing into a fixed folder is a Windows first-start habit; elsewhere the
  // program runs where it is.
  if (relocationApplies(pathToUtf8(runDir), std::filesystem::exists(runDir / "data"))) {
    std::fprintf(stderr, "quillary: running in place from %s\n", pathToUtf8(runDir).c_str());
  }

  if (!gui::passDisclaimer()) return 0;
  // Only now: a refused disclaimer leaves nothing behind. A folder that cannot be
  // made is reported by the first save into it.
  createFolderPath(runDir).ignoreFailure();

  gui::SingleInstance instance(gui::toQString(pathToUtf8(singleInstancePath())));
  if (!instance.claim()) return 0;  // the running copy comes forward instead

  gui::AppWindowOptions options;
  options.runDir = runDir;
  gui::AppWindow shell(std::move(options));
  shell.startUp();
  gui::MainWindow& window = shell.window();
  QObject::connect(&instance, &gui::SingleInstance::activationRequested, &window,
                   &gui::MainWindow::bringForward);
  window.show();

  if (!screenshotFolder.isEmpty()) {
    const int written = gui::saveScreenshots(window, screenshotFolder);
    std::printf("%d pictures in %s\n", written, qPrintable(screenshotFolder));
    window.detachJobs();
    return written > 0 ? 0 : 1;
  }
  // Start-up measurement: leave as soon as the window is shown, without the closing save.
  if (quitAfterReady) QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });

  const int code = app.exec();
  if (!shell.shutdown(kJobGrace)) {
    // A job did not end in time. It holds what it uses and the window no longer
    // answers it, but process-wide state it may still touch while it unwinds (the
    // application object, the request limiter) must not be destroyed under it.
    std::fflush(nullptr);
    std::quick_exit(code);
  }
  return code;
}
