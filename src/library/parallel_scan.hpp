#pragma once
// Reads a list of files on every core and hands each file's findings over in list
// order, so a job can act on them one by one (and stop at any item) while the next
// files are already being read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

namespace quillary {

class ParallelScan {
 public:
  // Indices (for example of the words found) that `examine` reports for one file.
  using Findings = std::vector<std::uint32_t>;
  // Called on the reading threads with the file's bytes (empty when unreadable).
  using Examine = std::function<void(std::string_view bytes, Findings& findings)>;

  ParallelScan(const std::vector<std::filesystem::path>& files, Examine examine);
  ~ParallelScan();  // stops the reading threads and waits for them
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // The findings of file i, once its block has been read.
  const Findings& findings(std::size_t i);

 private:
  void work(const std::stop_token& stop);

  const std::vector<std::filesystem::path>& files_;
  Examine examine_;
  std::vector<Findings> findings_;
  std::vector<char> blockDone_;                           // guarded by mutex_
  std::size_t seenBlock_ = static_cast<std::size_t>(-1);  // known done (the caller's thread)
  std::atomic<std::size_t> nextBlock_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::jthread> threads_;
};

}  // namespace quillary
