#pragma once
// Spaces the requests to a remote service that limits each account's request rate.
// One schedule per account key; every caller that shares a limiter shares it, so
// two jobs that use the same account together keep the account's rate.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quillary {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Reserves the next moment a request for key may be sent: not before now, and at
  // least interval after the moment reserved last for key. The caller waits until
  // then. A reserved moment stays taken, also when its caller is stopped meanwhile.
  Clock::time_point reserve(std::string_view key, std::chrono::milliseconds interval,
                            Clock::time_point now);

 private:
  std::mutex mutex_;
  std::map<std::string, Clock::time_point, std::less<>> last_;
};

// The limiter of the whole process, shared by every real pacer.
RateLimiter& processRateLimiter();

}  // namespace quillary
