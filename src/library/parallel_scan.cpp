#include "library/parallel_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quillary {

namespace {

// Files per hand-over: large enough that threads rarely meet at the counter, small
// enough that the first findings come at once.
constexpr std::size_t kBlock = 32;

// Reads whole files into one reused buffer: a fresh buffer per file costs more
// than the read itself (page faults to zero-fill it, returning it to the system).
class FileReader {
 public:
  std::string_view read(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {};
    }
    // Room for one byte more than the file holds: a read that does not fill the
    // room has met the end, without a further call.
    const std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    if (buffer_.size() < room) buffer_.resize(std::max<std::size_t>(room, 1u << 16));
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
      if (got == buffer_.size()) buffer_.resize(buffer_.size() * 2);
      const std::size_t want = buffer_.size() - got;
      const ssize_t n = ::read(fd, buffer_.data() + got, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      got += static_cast<std::size_t>(n);
      if (n == 0 || static_cast<std::size_t>(n) < want) break;
    }
    ::close(fd);
    if (!ok) return {};
    return {buffer_.data(), got};
  }

 private:
  std::string buffer_;
};

}  // namespace

ParallelScan::ParallelScan(const std::vector<std::filesystem::path>& files, Examine examine)
    : files_(files),
      examine_(std::move(examine)),
      findings_(files.size()),
      blockDone_((files.size() + kBlock - 1) / kBlock, 0) {
  if (files.empty()) return;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({cores, 8, blockDone_.size()});
  for (std::size_t t = 0; t < threads; ++t)
    threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
}

ParallelScan::~ParallelScan() {
  for (auto& thread : threads_) thread.request_stop();
  threads_.clear();  // joins
}

void ParallelScan::work(const std::stop_token& stop) {
  FileReader reader;
  for (;;) {
    const std::size_t block = nextBlock_.fetch_add(1);
    if (block >= blockDone_.size() || stop.stop_requested()) return;
    const std::size_t end = std::min(files_.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end; ++i)
      examine_(reader.read(files_[i]), findings_[i]);
    {
      std::lock_guard lock(mutex_);
      blockDone_[block] = 1;
    }
    ready_.notify_all();
  }
}

const ParallelScan::Findings& ParallelScan::findings(std::size_t i) {
  const std::size_t block = i / kBlock;
  if (block != seenBlock_) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return blockDone_[block] != 0; });
    seenBlock_ = block;
  }
  return findings_[i];
}

}  // namespace quillary
