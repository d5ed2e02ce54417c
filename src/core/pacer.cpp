/*
 * One pacer really sleeps on a private condition variable until the time passes or the stop fires.
 * The other returns at once, logs each wait and advances its own clock by it.
 */
#include "core/pacer.hpp"

#include <condition_variable>

namespace quillary {

bool SleepingPacer::wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) {
  if (kind == WaitKind::Pace) {
    // Only pace waits are scaled, truncated to whole milliseconds: 1500 ms at factor 0.5 becomes
    // 750 ms, and a factor of 0 skips them.
    duration = std::chrono::milliseconds(static_cast<long long>(duration.count() * paceFactor_));
  }
  if (duration.count() <= 0) return !stop.stop_requested();
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // wait_for with a stop token returns early, and true only if the predicate held.
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

bool RecordingPacer::wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) {
  std::lock_guard lock(mutex_);
  waits_.push_back({duration, kind});
  // clear empties the list but keeps this sum, so the clock does not go back.
  elapsed_ += duration;
  return !stop.stop_requested();
}

std::chrono::steady_clock::time_point RecordingPacer::now() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point{} + elapsed_;
}

std::vector<RecordingPacer::Wait> RecordingPacer::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void RecordingPacer::clear() {
  std::lock_guard lock(mutex_);
  waits_.clear();
}

}  // namespace quillary
