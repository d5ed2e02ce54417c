#pragma once
// Shared set-up of the generation tests: a temporary run directory with a library
// folder, a MemoryForm, a recording pacer and scripted random generators.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "generate/generation_context.hpp"
#include "library/material_library.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {

// Draws chosen by the test. A pick names the entry wanted in a list the code holds
// (e.g. the article's pictureList), so a test does not depend on the order the
// file system lists a folder in. Without a pick a draw gives its lowest value.
class ScriptedRandom : public RandomSource {
 public:
  struct Pick {
    const std::vector<std::filesystem::path>* list = nullptr;  // null: `value` as it is
    std::string name;                                          // file name in the list
    long long value = 0;
  };
  std::deque<Pick> pictureDraws;
  std::deque<Pick> generalDraws;
  int reseeds = 0;
  int pictureDrawCount = 0;

  long long drawInRange(long long a, long long b) override {
    ++pictureDrawCount;
    return take(pictureDraws, a, b);
  }
  void reseedRandom() override { ++reseeds; }
  long long randomInRange(long long a, long long b) override {
    generalRanges.emplace_back(a, b);
    return take(generalDraws, a, b);
  }
  std::vector<std::pair<long long, long long>> generalRanges;

  static Pick byName(const std::vector<std::filesystem::path>& list, std::string name) {
    return Pick{&list, std::move(name), 0};
  }
  static Pick byValue(long long v) { return Pick{nullptr, {}, v}; }

 private:
  static long long take(std::deque<Pick>& queue, long long a, long long b) {
    const long long lo = std::min(a, b);
    if (queue.empty()) return lo;
    Pick pick = queue.front();
    queue.pop_front();
    if (!pick.list) return pick.value;
    for (std::size_t k = 0; k < pick.list->size(); ++k) {
      if ((*pick.list)[k].filename().string() == pick.name) return static_cast<long long>(k) + 1;
    }
    ADD_FAILURE() << "scripted draw: " << pick.name << " is not in the list";
    return lo;
  }
};

// A pacer that records every wait and requests the stop at wait number `stopAt`
// (1-based; 0 never).
class StoppingPacer : public Pacer {
 public:
  StoppingPacer(std::stop_source& source, int stopAt) : source_(source), stopAt_(stopAt) {}
  bool wait(std::chrono::milliseconds duration, WaitKind, std::stop_token stop) override {
    waits.push_back(duration);
    if (static_cast<int>(waits.size()) == stopAt_) source_.request_stop();
    return !stop.stop_requested();
  }
  std::vector<std::chrono::milliseconds> waits;

 private:
  std::stop_source& source_;
  int stopAt_;
};

struct GenerateFixture : ::testing::Test {
  TempDir dir;
  MemoryForm form;
  RecordingPacer recorder;
  std::stop_source stopSource;
  ScriptedRandom random;
  ServiceSettings services;
  std::unique_ptr<JobContext> ctx;
  std::unique_ptr<Generation> gen;
  std::vector<std::string> rewriteCalls;

  std::filesystem::path library() const { return dir / "gif"; }
  std::filesystem::path htmlDir() const { return dir / "html"; }

  GenerateFixture() {
    services.linkEndpoint = "http://pics.test";
    std::filesystem::create_directories(dir / "gif");
    std::filesystem::create_directories(dir / "html" / "img");
    std::filesystem::create_directories(dir / "data");
    form.setText(ctl::LibraryFolder, pathToUtf8(library()));
    form.setText(ctl::JokePictureFolder, pathToUtf8(dir / "meinv"));
    rebuild(recorder);
  }

  void rebuild(Pacer& pacer) {
    gen.reset();
    ctx = std::make_unique<JobContext>(form, stopSource.get_token(), pacer, dir.path(), services);
    gen = std::make_unique<Generation>(Generation{*ctx, random, {}});
  }

  // A collected picture: bytes + trailer, under the name given.
  void addPicture(const std::string& name, const std::string& caption, const std::string& link = "",
                  const std::string& bytes = "GIF89a-picture-bytes") {
    EXPECT_TRUE(
        writePictureItem(library() / pathFromUtf8(name), bytes + "-" + name, caption, link));
  }
  void addJoke(const std::string& name, const std::string& text) {
    EXPECT_TRUE(atomicWrite(library() / pathFromUtf8(name), toGbk(text)));
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::vector<std::chrono::milliseconds> out;
    for (const auto& w : recorder.waits()) out.push_back(w.duration);
    return out;
  }
  // Files directly in a folder, by name, sorted.
  static std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      names.push_back(pathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace quillary::testing
