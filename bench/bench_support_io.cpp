// Profile files at ledger size, folder listing and local HTTP transfers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/local_server.hpp"
#include "common/temp_dir.hpp"
#include "support/file_util.hpp"
#include "support/http_client.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"

namespace {

namespace fs = std::filesystem;
using quillary::testing::TempDir;

// keyFor(kLedgerKeys - 1) is the last key written to the ledger, and keyFor(kLedgerKeys + n) is
// never in it.
constexpr int kLedgerKeys = 100000;

// Ledger keys are MD5 digests in lower-case hexadecimal.
std::string keyFor(int i) { return quillary::md5Hex("item " + std::to_string(i)); }

// A usage ledger of 100,000 entries as the generator leaves it.
fs::path makeLedger(const TempDir& dir) {
  std::string bytes = quillary::toGbk("[使用次数]\r\n");
  // Each line is key=value with value i % 7; for example i = 9 stores 2.
  for (int i = 0; i < kLedgerKeys; ++i) bytes += keyFor(i) + "=" + std::to_string(i % 7) + "\r\n";
  const fs::path path = dir / "gif.ini";
  if (!quillary::atomicWrite(path, bytes)) std::abort();  // no ledger, nothing to measure
  return path;
}

// One counter update the way a ledger put does it: load, set, save.
void BM_LedgerPut_UpdateLastKey(benchmark::State& state) {
  TempDir dir;
  const fs::path path = makeLedger(dir);
  const std::string key = keyFor(kLedgerKeys - 1);  // worst case: found at the end
  int n = 0;
  for (auto _ : state) {
    // The profile is reloaded from disk every iteration, so the time covers parsing, one set and a
    // full save of the file.
    auto profile = quillary::ProfileFile::load(path);
    // ++n gives each iteration a value different from the one already stored.
    profile.set("使用次数", key, std::to_string(++n));
    if (!profile.save(path)) state.SkipWithError("save failed");
  }
  // Uses the file size after the last save; it grows slightly as the counter gains digits.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_LedgerPut_UpdateLastKey)->Unit(benchmark::kMillisecond);

// Each iteration adds a key not yet present, so the file grows by one line per iteration and later
// iterations work on a larger file.
void BM_LedgerPut_NewKey(benchmark::State& state) {
  TempDir dir;
  const fs::path path = makeLedger(dir);
  int n = 0;
  for (auto _ : state) {
    auto profile = quillary::ProfileFile::load(path);
    profile.set("使用次数", keyFor(kLedgerKeys + n++), "1");
    if (!profile.save(path)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_LedgerPut_NewKey)->Unit(benchmark::kMillisecond);

void BM_LedgerGet_LastKey(benchmark::State& state) {
  TempDir dir;
  const fs::path path = makeLedger(dir);
  const std::string key = keyFor(kLedgerKeys - 1);
  for (auto _ : state) {
    // Each call goes through the path, not through a profile loaded beforehand.
    benchmark::DoNotOptimize(quillary::readProfileString(path, "使用次数", key));
  }
}
BENCHMARK(BM_LedgerGet_LastKey)->Unit(benchmark::kMillisecond);

// The parts of a put on their own: the in-memory set and the atomic save.
void BM_ProfileSetOnly(benchmark::State& state) {
  TempDir dir;
  // Loaded once outside the loop; only the in-memory set is timed and nothing is ever saved.
  auto profile = quillary::ProfileFile::load(makeLedger(dir));
  const std::string key = keyFor(kLedgerKeys - 1);
  int n = 0;
  for (auto _ : state) profile.set("使用次数", key, std::to_string(++n));
}
BENCHMARK(BM_ProfileSetOnly)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveOnly(benchmark::State& state) {
  TempDir dir;
  const fs::path path = makeLedger(dir);
  // The same unchanged profile is written over the file each iteration.
  const auto profile = quillary::ProfileFile::load(path);
  for (auto _ : state) {
    if (!profile.save(path)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_ProfileSaveOnly)->Unit(benchmark::kMillisecond);

void BM_ListPictures_10000Files(benchmark::State& state) {
  TempDir dir;
  const char* extensions[] = {".gif", ".jpg", ".png", ".txt", ".jpeg"};
  // Extensions cycle with i % 5, so each of the five gets 2000 files; the filter names four of
  // them, hence 8000 expected.
  for (int i = 0; i < 10000; ++i) {
    // Mode "w" creates an empty file; a failed open is ignored and shows up later as an unexpected
    // listing count.
    std::FILE* f = std::fopen((dir / (keyFor(i) + extensions[i % 5])).c_str(), "w");
    if (f) std::fclose(f);
  }
  for (auto _ : state) {
    const auto files = quillary::listFiles(dir.path(), "*.gif|*.jpg|*.png|*.jpeg");
    if (files.size() != 8000) state.SkipWithError("unexpected listing");
    benchmark::DoNotOptimize(files.data());
  }
}
BENCHMARK(BM_ListPictures_10000Files)->Unit(benchmark::kMillisecond);

void BM_FetchBytes_Local(benchmark::State& state) {
  // range(0) is 1024 bytes or 8 << 20 = 8,388,608 bytes.
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'p');
  // Declared after payload, so the server, whose handler holds payload by reference, is destroyed
  // first.
  quillary::testing::LocalServer server;
  server.server().Get("/pic", [&payload](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "image/gif");
  });
  server.start();
  const std::string url = server.baseUrl() + "/pic";
  for (auto _ : state) {
    const auto result = quillary::fetchBytes(url);
    if (result.body.size() != payload.size()) state.SkipWithError("short body");
  }
  // Bytes processed are iterations times the payload size.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchBytes_Local)->Arg(1024)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
