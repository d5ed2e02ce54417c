#pragma once
// A disk that is full for this process: while a FullDisk lives, no file of the
// process may grow beyond `bytes` (writes fail with EFBIG, also for root, which no
// permission setting stops). Restored when it goes.
#include <sys/resource.h>

#include <csignal>

namespace quillary::testing {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The kernel also raises SIGXFSZ, which would end the test process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace quillary::testing
