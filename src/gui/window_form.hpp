#pragma once
// The form the window hands to its jobs and to work it runs off its thread. They
// hold it by shared pointer, so it outlives the window: before the window goes it
// is detached, and from then on every call is a harmless no-op (a step it is asked
// to run is not run, which a job's JobForm takes as a stop).
//
// A call from another thread is posted to the window thread under the lock that
// detach takes, and awaited outside it: the window thread never waits for a job, and
// a call still queued when the window is destroyed is dropped with the window's
// events, which wakes its caller.
#include <QThread>
#include <mutex>

#include "core/form.hpp"

namespace quillary::gui {

class MainWindow;

class WindowForm : public Form {
 public:
  explicit WindowForm(MainWindow& window);
  // On the window thread, before the window is destroyed.
  void detach();

  std::string text(ControlId id) override;
  void setText(ControlId id, std::string_view text) override;
  void appendText(ControlId id, std::string_view text) override;
  bool checked(ControlId id) override;
  void setChecked(ControlId id, bool on) override;
  bool enabled(ControlId id) override;
  void setEnabled(ControlId id, bool on) override;
  void showMessage(std::string_view message) override;
  void runSerialized(const std::function<void()>& fn) override;
  void setMasked(ControlId id, bool on) override;
  bool masked(ControlId id) override;
  void showProgress(ControlId job, long long done, long long total,
                    std::chrono::milliseconds remaining) override;

 private:
  MainWindow* attached();
  // Runs fn(window) on the window thread and returns its result; a default result
  // without running fn once the window is detached or gone.
  template <typename Fn>
  auto call(Fn&& fn) -> decltype(fn(std::declval<MainWindow&>()));

  std::mutex mutex_;
  MainWindow* window_;  // null once detached; written on the window thread only
  QThread* windowThread_;
};

}  // namespace quillary::gui
