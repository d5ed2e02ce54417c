/*
 * Keeps, for each key, the last moment it handed out, all under one mutex.
 */
#include "core/rate_limiter.hpp"

namespace quillary {

RateLimiter::Clock::time_point RateLimiter::reserve(std::string_view key,
                                                    std::chrono::milliseconds interval,
                                                    Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = last_.find(key);
  if (it == last_.end()) {
    last_.emplace(std::string(key), now);
    return now;
  }
  // With an interval of 1000 ms and a last slot at 100 ms, a call at 300 ms gets 1100 ms, and a
  // following call at 400 ms gets 2100 ms.
  const Clock::time_point slot = std::max(now, it->second + interval);
  it->second = slot;
  return slot;
}

RateLimiter& processRateLimiter() {
  static RateLimiter limiter;
  return limiter;
}

}  // namespace quillary
