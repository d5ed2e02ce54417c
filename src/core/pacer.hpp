#pragma once
// Every pause of a job goes through a Pacer, so the window really waits while tests
// and the batch program can record, scale or skip the waits.
#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/rate_limiter.hpp"

namespace quillary {

enum class WaitKind {
  Pace,       // pacing between steps of a job
  RateLimit,  // a pause a remote service demands (before a translation request)
};

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Waits for the duration or until a stop is requested; false when stopped.
  virtual bool wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) = 0;
  // The time the waits are measured in, and the request schedule that goes with it:
  // real pacers share the process's clock and limiter; a test pacer keeps its own.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  virtual RateLimiter& rateLimiter() { return processRateLimiter(); }
};

// Really waits, waking at once on a stop.
class SleepingPacer : public Pacer {
 public:
  explicit SleepingPacer(double paceFactor = 1.0) : paceFactor_(paceFactor) {}
  bool wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) override;

 private:
  double paceFactor_;  // scales Pace waits only; RateLimit waits are kept whole
};

// Returns at once and records every wait (tests, benchmarks). Its clock stands
// still but for the waits it recorded, and it keeps a request schedule of its own.
class RecordingPacer : public Pacer {
 public:
  struct Wait {
    std::chrono::milliseconds duration;
    WaitKind kind;
  };
  bool wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token stop) override;
  std::chrono::steady_clock::time_point now() override;
  RateLimiter& rateLimiter() override { return limiter_; }
  std::vector<Wait> waits() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Wait> waits_;
  std::chrono::milliseconds elapsed_{0};
  RateLimiter limiter_;
};

}  // namespace quillary
