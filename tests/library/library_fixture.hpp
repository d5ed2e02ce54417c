#pragma once
// A temporary run directory with its "gif" folder, a MemoryForm, a RecordingPacer
// and a stop source the test controls.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"

namespace quillary::testing {

// Records waits like RecordingPacer and requests the stop at the n-th wait, so a
// job that never ends by itself (collection) can be run to a known point.
class StopAfterPacer : public Pacer {
 public:
  StopAfterPacer(std::stop_source& stop, std::size_t stopAt) : stop_(stop), stopAt_(stopAt) {}
  bool wait(std::chrono::milliseconds duration, WaitKind, std::stop_token token) override {
    waits.push_back(duration);
    if (stopAt_ != 0 && waits.size() >= stopAt_) stop_.request_stop();
    return !token.stop_requested();
  }
  std::vector<std::chrono::milliseconds> waits;

 private:
  std::stop_source& stop_;
  std::size_t stopAt_;
};

struct LibraryFixture {
  TempDir dir;
  std::filesystem::path runDir = dir.path();
  std::filesystem::path gif = runDir / "gif";
  MemoryForm form;
  std::stop_source stop;
  RecordingPacer pacer;
  ServiceSettings services;

  LibraryFixture() { std::filesystem::create_directories(gif); }

  JobContext context(Pacer& p) { return JobContext(form, stop.get_token(), p, runDir, services); }
  JobContext context() { return context(pacer); }

  std::vector<std::chrono::milliseconds> waits() const {
    std::vector<std::chrono::milliseconds> out;
    for (const auto& w : pacer.waits()) out.push_back(w.duration);
    return out;
  }
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Binary bytes of a given size that hold no marker and every byte value.
inline std::string pictureBytes(std::size_t size, char seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillary::testing
