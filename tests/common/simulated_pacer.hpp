#pragma once
// A pacer on a simulated clock shared by several job threads. A wait blocks its
// thread until simulated time reaches the wait's end; time moves on only while every
// taking-part thread is waiting, and then straight to the earliest end. Jobs on
// several threads thus interleave their requests as they would in real time, and no
// wait costs real time. Each has a request schedule (rate limiter) of its own.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "core/pacer.hpp"

namespace quillary::testing {

class SimulatedPacer : public Pacer {
 public:
  explicit SimulatedPacer(int participants) : live_(participants) {}

  bool wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) override;
  std::chrono::steady_clock::time_point now() override;
  RateLimiter& rateLimiter() override { return limiter_; }

  // A taking-part thread is done: time no longer waits for it.
  void leave();
  std::chrono::milliseconds elapsed() const;
  std::vector<RecordingPacer::Wait> waits() const;

 private:
  void advanceLocked();

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  int live_;
  int blocked_ = 0;
  std::multiset<std::chrono::milliseconds> ends_;
  std::chrono::milliseconds now_{0};
  std::vector<RecordingPacer::Wait> waits_;
  RateLimiter limiter_;
};

}  // namespace quillary::testing
