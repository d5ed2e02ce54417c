#pragma once
// A door that threads of a test (jobs, server handlers, off-thread checks) wait at
// until the test opens it, so nothing in a test needs to sleep. Waits are bounded: a
// fault fails the test instead of hanging it. Opened on destruction, so no waiter is
// left behind.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillary::testing {

class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  bool isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
  }
  // False when the limit passed before the gate opened.
  bool pass(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace quillary::testing
