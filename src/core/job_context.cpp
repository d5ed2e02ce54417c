/*
 * Gives a running job guarded access to the window and waits that a stop can cut short. JobForm
 * forwards each Form call to the inner form as a serialised step. Each step checks the job's stop
 * token first and throws JobStopped when it is set. JobContext holds that JobForm, the shared
 * Pacer, the run folder and the service settings. It lands results through commit, so a stop
 * requested before the landing step runs is honoured.
 */
#include "core/job_context.hpp"

#include <algorithm>
#include <type_traits>

#include "support/file_util.hpp"

namespace quillary {

namespace {
// Runs one call on the inner form as a serialised step that first checks the stop.
// A step the form did not run (its window is gone) counts as a stop as well.
template <typename Fn>
auto guarded(Form& inner, const std::stop_token& stop, Fn&& fn) {
  // Stays false both when the stop is seen inside the step and when the form never runs it, so
  // both cases throw.
  bool ran = false;
  if constexpr (std::is_void_v<decltype(fn())>) {
    inner.runSerialized([&] {
      // Checking inside the step means a stop requested while waiting for the serialisation still
      // wins over fn.
      if (stop.stop_requested()) return;
      fn();
      ran = true;
    });
    if (!ran) throw JobStopped{};
  } else {
    // The result must be default-constructible; the default is never returned, since a step that
    // did not run throws.
    decltype(fn()) result{};
    inner.runSerialized([&] {
      if (stop.stop_requested()) return;
      result = fn();
      ran = true;
    });
    if (!ran) throw JobStopped{};
    return result;
  }
}
}  // namespace

std::string JobForm::text(ControlId id) {
  return guarded(inner_, stop_, [&] { return inner_.text(id); });
}
void JobForm::setText(ControlId id, std::string_view t) {
  guarded(inner_, stop_, [&] { inner_.setText(id, t); });
}
void JobForm::appendText(ControlId id, std::string_view t) {
  guarded(inner_, stop_, [&] { inner_.appendText(id, t); });
}
bool JobForm::checked(ControlId id) {
  return guarded(inner_, stop_, [&] { return inner_.checked(id); });
}
void JobForm::setChecked(ControlId id, bool on) {
  guarded(inner_, stop_, [&] { inner_.setChecked(id, on); });
}
bool JobForm::enabled(ControlId id) {
  return guarded(inner_, stop_, [&] { return inner_.enabled(id); });
}
void JobForm::setEnabled(ControlId id, bool on) {
  guarded(inner_, stop_, [&] { inner_.setEnabled(id, on); });
}
void JobForm::showMessage(std::string_view message) {
  // The box blocks until closed, so it must not hold the form's serialisation.
  if (stop_.stop_requested()) throw JobStopped{};
  inner_.showMessage(message);
}
void JobForm::runSerialized(const std::function<void()>& fn) { guarded(inner_, stop_, fn); }
void JobForm::setMasked(ControlId id, bool on) {
  guarded(inner_, stop_, [&] { inner_.setMasked(id, on); });
}
bool JobForm::masked(ControlId id) {
  return guarded(inner_, stop_, [&] { return inner_.masked(id); });
}
void JobForm::showProgress(ControlId job, long long done, long long total,
                           std::chrono::milliseconds remaining) {
  guarded(inner_, stop_, [&] { inner_.showProgress(job, done, total, remaining); });
}

JobContext::JobContext(Form& form, std::stop_token stop, Pacer& pacer, std::filesystem::path runDir,
                       ServiceSettings services)
    : form_(form, stop),
      stop_(stop),
      pacer_(pacer),
      runDir_(std::move(runDir)),
      services_(std::move(services)) {}

void JobContext::checkStop() const {
  if (stop_.stop_requested()) throw JobStopped{};
}

void JobContext::waitFor(std::chrono::milliseconds duration) {
  checkStop();
  // Negative durations are clamped to zero. The pacer returns false when the stop arrives during
  // the wait.
  if (!pacer_.wait(std::max(duration, std::chrono::milliseconds(0)), WaitKind::Pace, stop_))
    throw JobStopped{};
}

void JobContext::waitForRateLimit(std::chrono::milliseconds duration) {
  checkStop();
  if (!pacer_.wait(duration, WaitKind::RateLimit, stop_)) throw JobStopped{};
}

void JobContext::waitForRequestSlot(std::string_view key, std::chrono::milliseconds interval) {
  checkStop();
  const auto now = pacer_.now();
  // reserve books the next slot for this key, at least interval after the previous one, and
  // returns when it starts.
  const auto slot = pacer_.rateLimiter().reserve(key, interval, now);
  // Rounding up keeps the job from waking early: a slot 1.2 ms away gives a 2 ms wait, not 1 ms.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(slot - now);
  if (wait.count() > 0) waitForRateLimit(wait);
}

void JobContext::appendLog(std::string_view message) { quillary::appendLog(form_, message); }

HttpRequestOptions JobContext::httpOptions() const {
  HttpRequestOptions options;
  // The lambda holds its own copy of the token, sharing the stop state, so the options stay usable
  // apart from this context.
  options.shouldAbort = [stop = stop_] { return stop.stop_requested(); };
  return options;
}

Status JobContext::commit(const std::function<Status()>& land) {
  checkStop();
  // Runs on the inner form, with the stop checked again inside the step, so land either runs whole
  // or not at all.
  return guarded(form_.inner(), stop_, land);
}

Status JobContext::commitFile(const std::filesystem::path& path, std::string_view bytes) {
  checkStop();
  // The bytes go to a temporary file first, so the target changes only inside the committed step.
  Result<std::filesystem::path> staged = stageFile(path, bytes);
  if (!staged) return staged.status();
  Status placed;
  try {
    placed = commit([&] { return placeStagedFile(staged.value(), path); });
  } catch (const JobStopped&) {
    removeFile(staged.value()).ignoreFailure();  // a stray temporary is listed by nothing
    throw;
  }
  if (!placed) return placed;
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has an empty parent, so the current folder is flushed instead.
  return flushFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

Status JobContext::commitRemoval(const std::filesystem::path& path) {
  return commit([&] { return removeFile(path); });
}

void JobContext::itemStored() {
  // With no hook set this does nothing.
  if (itemStoredHook_) itemStoredHook_();
}

}  // namespace quillary
