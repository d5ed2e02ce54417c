#include "gui/app_window.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "app/startup.hpp"
#include "gui/folder_picker.hpp"
#include "gui/off_thread.hpp"
#include "gui/qt_text.hpp"
#include "gui/work_views.hpp"
#include "support/file_util.hpp"

namespace quillary::gui {

namespace {
constexpr std::string_view kSavedMessage = "配置保存成功";
constexpr std::string_view kSaveFailedMessage = "配置保存失败：";

void openInBrowser(const std::string& url) { QDesktopServices::openUrl(QUrl(toQString(url))); }
}  // namespace

AppWindow::AppWindow(AppWindowOptions options) : options_(std::move(options)) {
  env_.runDir = options_.runDir;
  env_.openUrl = options_.openUrl ? options_.openUrl : openInBrowser;
  window_ = std::make_unique<MainWindow>();
  jobForm_ = std::make_shared<WindowForm>(*window_);
  JobEnvironment jobEnv;
  jobEnv.form = jobForm_;
  jobEnv.pacer = options_.pacer ? options_.pacer : std::make_shared<SleepingPacer>();
  jobEnv.runDir = env_.runDir;
  jobEnv.services = [env = env_] { return env.services(); };
  jobEnv.runBlocking = [this](ControlId control, BlockingWork work) {
    return runBlocking(control, std::move(work));
  };
  jobSpecs_ = options_.jobs ? *options_.jobs : jobTable();
  jobs_ = std::make_unique<JobBoard>(jobSpecs_, jobEnv);
  actions_ = options_.actions ? *options_.actions : buttonActions();
  bindHandlers();
  views_ = new WorkViews(*window_, *jobs_, env_.runDir, env_.openUrl);
}

AppWindow::~AppWindow() {
  // The board goes first: its runs are asked to stop and hold what they use. Then the
  // form they hold lets go of the window, so a run still unwinding touches nothing
  // that is destroyed below.
  jobs_.reset();
  jobForm_->detach();
}

void AppWindow::startUp() {
  StartupOptions startup;
  startup.desktopShortcut = options_.desktopShortcut;
  const std::string caption = quillary::startUp(*window_, env_.runDir, store_, startup);
  // The box shows the page the link opens, whatever an older settings file holds.
  window_->setText(ctl::DeveloperPageText, "获取地址：" + env_.services().developerPage);
  window_->setWindowTitle(toQString(caption));
}

void AppWindow::browse(ControlId box, std::string_view title, bool startInRunDir) {
  const std::string folder =
      pickFolder(title, startInRunDir ? pathToUtf8(env_.runDir) : std::string());
  // A cancelled dialog changes nothing.
  if (!folder.empty()) window_->setText(box, folder);
}

void AppWindow::saveAndConfirm() {
  // A failed write (folder not writable, disk full, key not protected) must not read
  // as saved: the user would lose the settings at the next start.
  const std::filesystem::path file = settingsFilePath(env_.runDir);
  if (const Status saved = store_.save(*window_, file); saved) {
    window_->showMessage(kSavedMessage, QMessageBox::Information);
  } else {
    window_->showMessage(std::string(kSaveFailedMessage) + saved.error(), QMessageBox::Warning);
  }
}

std::optional<bool> AppWindow::runBlocking(ControlId control, BlockingWork work) {
  if (closed_) return std::nullopt;
  const std::string name(control);
  QWidget* widget = window_->control(control);
  const bool wasEnabled = widget && widget->isEnabled();
  busy_.insert(name);
  if (widget) widget->setEnabled(false);
  QEventLoop loop;
  connect(this, &AppWindow::closing, &loop, &QEventLoop::quit);
  const std::optional<bool> result =
      runWhileServing(jobs_->threads(), jobForm_, std::move(work), loop);
  busy_.erase(name);
  if (widget && wasEnabled) widget->setEnabled(true);
  // Nothing starts, stops or shows once the window has closed.
  if (closed_) return std::nullopt;
  return result;
}

void AppWindow::bind(ControlId control, std::function<void()> handler) {
  window_->onClick(control, [this, name = std::string(control), handler = std::move(handler)] {
    // A disabled control takes no clicks; labels may still see the press.
    if (busy_.count(name)) return;
    handler();
  });
}

void AppWindow::runAction(ControlId control, const ButtonAction& action, bool blocking) {
  if (!blocking) {
    action(*window_, env_);
    return;
  }
  // Off the window thread the form carries each call over; the address is opened on
  // the window thread as well, and not at all once the window has closed.
  runBlocking(control, [action, env = env_](Form& form) {
    AppEnvironment offThread = env;
    offThread.openUrl = [&form, open = env.openUrl](const std::string& url) {
      if (open) form.runSerialized([&] { open(url); });
    };
    action(form, offThread);
    return true;
  });
}

void AppWindow::bindHandlers() {
  MainWindow& w = *window_;

  for (const JobSpec& job : jobSpecs_) {
    const std::string button(job.button);
    bind(job.button, [this, button] { jobs_->press(button); });
  }
  for (const ButtonActionSpec& action : actions_) {
    if (!action.action) continue;
    bind(action.control, [this, control = std::string(action.control), fn = action.action,
                          blocking = action.blocking] { runAction(control, fn, blocking); });
  }

  w.onClick(ctl::BrowseImportFolder, [this] { browse(ctl::ImportFolder, {}, false); });
  w.onClick(ctl::BrowseRewriteFolder, [this] { browse(ctl::RewriteFolder, {}, false); });
  w.onClick(ctl::BrowseJokePictureFolder,
            [this] { browse(ctl::JokePictureFolder, "本地图片配图", true); });
  w.onClick(ctl::BrowseLibraryFolder, [this] { browse(ctl::LibraryFolder, "选择素材目录", true); });

  // Text articles always use local picture paths. Only a click runs this; restoring
  // the settings does not.
  w.onClick(ctl::OutputTxt, [this] {
    if (window_->checked(ctl::OutputTxt)) window_->setChecked(ctl::LocalPaths, true);
  });
  w.onClick(ctl::HideKey,
            [this] { window_->setMasked(ctl::SecretKey, window_->checked(ctl::HideKey)); });

  w.onClick(ctl::Save, [this] { saveAndConfirm(); });
  w.onClick(ctl::Close, [this] { window_->close(); });
  w.onClick(ctl::DeveloperLink, [this] {
    const std::string page = env_.services().developerPage;
    if (!page.empty() && env_.openUrl) env_.openUrl(page);
  });
  w.onClosing([this] { onClosing(); });
}

void AppWindow::onClosing() {
  if (closed_) return;
  closed_ = true;
  emit closing();
  // A failed save is told while the window is still there: the user may still
  // copy what would otherwise be lost.
  if (const Status saved = saveOnClose(*window_, env_.runDir, store_); !saved) {
    window_->showMessage(std::string(kSaveFailedMessage) + saved.error(), QMessageBox::Warning);
  }
  // Stops are only requested here, for the jobs and for work still running off the
  // window thread (a credentials test, a preview); main() gives them their bounded
  // moment.
  jobs_->threads().requestStopAll(*jobForm_);
}

bool AppWindow::shutdown(std::chrono::milliseconds grace) {
  const bool allEnded =
      jobs_->shutdown(grace, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
  jobForm_->detach();
  return allEnded;
}

}  // namespace quillary::gui
