#pragma once
// The main window with everything its handlers need: the settings store, the job
// board, the pacer and the run directory. main() makes one; the tests make one per
// test with their own jobs.
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_environment.hpp"
#include "app/jobs.hpp"
#include "app/settings_store.hpp"
#include "app/worker_task.hpp"
#include "core/pacer.hpp"
#include "gui/main_window.hpp"
#include "gui/window_form.hpp"

namespace quillary::gui {

class WorkViews;

struct AppWindowOptions {
  std::filesystem::path runDir;
  std::optional<std::vector<JobSpec>> jobs;              // default: jobTable()
  std::optional<std::vector<ButtonActionSpec>> actions;  // default: buttonActions()
  std::shared_ptr<Pacer> pacer;                          // default: a SleepingPacer
  bool desktopShortcut = true;
  std::function<void(const std::string& url)> openUrl;  // default: the desktop's browser
};

class AppWindow : public QObject {
  Q_OBJECT
 public:
  explicit AppWindow(AppWindowOptions options);
  ~AppWindow() override;

  // The creation steps: folders and their boxes, stored settings, caption, status
  // bar, desktop launcher.
  void startUp();

  MainWindow& window() { return *window_; }
  WorkViews& views() { return *views_; }
  JobBoard& jobs() { return *jobs_; }
  const AppEnvironment& environment() const { return env_; }

  // "保存": save, then "配置保存成功", or a failure message naming the file.
  void saveAndConfirm();
  // After the window has closed: stops the jobs and gives them `grace` to end, while
  // serving their calls. False when some still run; they hold what they use, so the
  // window may still go, and end by themselves.
  bool shutdown(std::chrono::milliseconds grace);

  // Runs work that may wait on the network for `control` off the window thread: the
  // control is disabled (and its clicks ignored) meanwhile, the window keeps serving
  // events. nullopt when the window closed before the work ended.
  std::optional<bool> runBlocking(ControlId control, BlockingWork work);

 signals:
  // The window is closing: waits for work off the window thread end at once.
  void closing();

 private:
  void bindHandlers();
  // The click handler of `control`, ignored while that control's work runs.
  void bind(ControlId control, std::function<void()> handler);
  void runAction(ControlId control, const ButtonAction& action, bool blocking);
  void browse(ControlId box, std::string_view title, bool startInRunDir);
  void onClosing();

  AppWindowOptions options_;
  AppEnvironment env_;
  SettingsStore store_;
  std::unique_ptr<MainWindow> window_;
  std::shared_ptr<WindowForm> jobForm_;  // the window as jobs and off-thread work see it
  std::unique_ptr<JobBoard> jobs_;
  WorkViews* views_ = nullptr;  // owned by the window
  std::vector<JobSpec> jobSpecs_;
  std::vector<ButtonActionSpec> actions_;
  bool closed_ = false;
  std::set<std::string, std::less<>> busy_;  // controls whose work runs off the window thread
};

}  // namespace quillary::gui
