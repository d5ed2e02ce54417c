/*
 * Carries the form's calls from any thread to the main window. On the window thread a call runs
 * directly. From another thread it is posted as a queued functor, and the caller blocks until a
 * shared Reply is settled. Settling happens when the posted functor is destroyed, so a call
 * dropped unrun still wakes its caller. detach clears the window pointer under the mutex that
 * posting takes, and later calls return a default result without running.
 */
#include "gui/window_form.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <type_traits>

#include "gui/main_window.hpp"

namespace quillary::gui {

namespace {

// The caller's side of one posted call: settled once the call has run, or once it
// was dropped unrun (the window went with the call still queued).
struct Reply {
  std::mutex mutex;
  std::condition_variable settledCv;
  bool settled = false;

  void settle() {
    {
      std::lock_guard lock(mutex);
      settled = true;
    }
    settledCv.notify_all();
  }
  void await() {
    std::unique_lock lock(mutex);
    // The predicate wait also returns when settle ran before the wait began, and it ignores
    // spurious wakeups.
    settledCv.wait(lock, [&] { return settled; });
  }
};

// Travels with the posted call and settles the reply when the call is destroyed,
// whether it ran or was dropped.
class SettleOnDestruction {
 public:
  explicit SettleOnDestruction(std::shared_ptr<Reply> reply) : reply_(std::move(reply)) {}
  SettleOnDestruction(const SettleOnDestruction&) = delete;
  SettleOnDestruction& operator=(const SettleOnDestruction&) = delete;
  // Runs when the last copy of the posted functor goes, whether Qt ran it or discarded it.
  ~SettleOnDestruction() { reply_->settle(); }

 private:
  std::shared_ptr<Reply> reply_;
};

}  // namespace

WindowForm::WindowForm(MainWindow& window) : window_(&window), windowThread_(window.thread()) {}

void WindowForm::detach() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
}

MainWindow* WindowForm::attached() {
  std::lock_guard lock(mutex_);
  return window_;
}

template <typename Fn>
auto WindowForm::call(Fn&& fn) -> decltype(fn(std::declval<MainWindow&>())) {
  using Result = decltype(fn(std::declval<MainWindow&>()));
  // Posting and then waiting from the window thread could never finish, because the queued call
  // would run only after this one returns; so the call runs inline.
  if (QThread::currentThread() == windowThread_) {
    // Only this thread detaches, so the window stays while fn runs.
    MainWindow* window = attached();
    if (!window) return Result();
    return fn(*window);
  }
  // A void result gets a bool placeholder so the variable can still be declared.
  std::conditional_t<std::is_void_v<Result>, bool, Result> result{};
  std::exception_ptr error;
  auto reply = std::make_shared<Reply>();
  {
    std::lock_guard lock(mutex_);
    // The check and the post sit under mutex_, so detach cannot clear window_ between them.
    if (!window_) return Result();
    auto settle = std::make_shared<SettleOnDestruction>(reply);
    QMetaObject::invokeMethod(
        window_,
        [this, &fn, &result, &error, settle] {
          MainWindow* window = attached();
          // Checked again on the window thread, because detach may have run after the post.
          if (!window) return;  // detached while the call was queued
          try {
            if constexpr (std::is_void_v<Result>)
              fn(*window);
            else
              result = fn(*window);
          } catch (...) {
            // Caught here and rethrown on the caller's thread after the wait.
            error = std::current_exception();
          }
        },
        Qt::QueuedConnection);
  }
  // The wait happens outside mutex_, so the window thread can still take it in attached and detach
  // while this caller blocks.
  reply->await();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<Result>) return result;
}

std::string WindowForm::text(ControlId id) {
  return call([&](MainWindow& w) { return w.text(id); });
}
void WindowForm::setText(ControlId id, std::string_view text) {
  call([&](MainWindow& w) { w.setText(id, text); });
}
void WindowForm::appendText(ControlId id, std::string_view text) {
  call([&](MainWindow& w) { w.appendText(id, text); });
}
bool WindowForm::checked(ControlId id) {
  return call([&](MainWindow& w) { return w.checked(id); });
}
void WindowForm::setChecked(ControlId id, bool on) {
  call([&](MainWindow& w) { w.setChecked(id, on); });
}
bool WindowForm::enabled(ControlId id) {
  return call([&](MainWindow& w) { return w.enabled(id); });
}
void WindowForm::setEnabled(ControlId id, bool on) {
  call([&](MainWindow& w) { w.setEnabled(id, on); });
}
void WindowForm::showMessage(std::string_view message) {
  call([&](MainWindow& w) { w.showMessage(message); });
}
// fn runs on the window thread, so calls from several threads run there one after another; fn is
// not run once the window is detached.
void WindowForm::runSerialized(const std::function<void()>& fn) {
  call([&](MainWindow&) { fn(); });
}
void WindowForm::setMasked(ControlId id, bool on) {
  call([&](MainWindow& w) { w.setMasked(id, on); });
}
bool WindowForm::masked(ControlId id) {
  return call([&](MainWindow& w) { return w.masked(id); });
}
void WindowForm::showProgress(ControlId job, long long done, long long total,
                              std::chrono::milliseconds remaining) {
  call([&](MainWindow& w) { w.showProgress(job, done, total, remaining); });
}

}  // namespace quillary::gui
