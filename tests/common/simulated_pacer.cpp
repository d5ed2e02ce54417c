/*
 * Runs the simulated clock. Each wait records itself, registers its end time and blocks. Once
 * every live participant is blocked, advanceLocked jumps the clock to the earliest end and wakes
 * all waiters, and each one rechecks its own end. leave lowers the participant count, so a
 * finished thread no longer holds time back.
 */
#include "common/simulated_pacer.hpp"

namespace quillary::testing {

bool SimulatedPacer::wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  waits_.push_back({duration, kind});
  // Zero or negative waits are recorded but neither block nor count as blocked.
  if (duration.count() <= 0) return !stop.stop_requested();
  const std::chrono::milliseconds end = now_ + duration;
  const auto mine = ends_.insert(end);
  ++blocked_;
  advanceLocked();
  wake_.wait(lock, stop, [&] { return now_ >= end; });
  --blocked_;
  ends_.erase(mine);
  return !stop.stop_requested();
}

std::chrono::steady_clock::time_point SimulatedPacer::now() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point{} + now_;
}

void SimulatedPacer::leave() {
  std::lock_guard lock(mutex_);
  --live_;
  advanceLocked();
}

std::chrono::milliseconds SimulatedPacer::elapsed() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::vector<RecordingPacer::Wait> SimulatedPacer::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void SimulatedPacer::advanceLocked() {
  if (blocked_ < live_ || ends_.empty()) return;
  if (*ends_.begin() > now_) now_ = *ends_.begin();
  wake_.notify_all();
}

}  // namespace quillary::testing
