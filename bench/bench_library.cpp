// Reading a picture's caption must run at memory speed, and counting a use in a
// large ledger must stay cheap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "common/temp_dir.hpp"
#include "library/material_library.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace {

using namespace quillary;

// 5 MB of incompressible bytes, like the data of an animated GIF, with its trailer.
const std::string& bigPicture() {
  static const std::string bytes = [] {
    std::mt19937_64 rng(42);
    std::string picture(5u << 20, '\0');
    for (std::size_t i = 0; i + 8 <= picture.size(); i += 8) {
      const auto v = rng();
      std::memcpy(&picture[i], &v, 8);
    }
    return pictureItemBytes(picture, "一只会跳舞的猫", "http://127.0.0.1:9001/pictures/a.gif");
  }();
  return bytes;
}

void BM_ReadCaption5MB(benchmark::State& state) {
  const std::string& bytes = bigPicture();
  for (auto _ : state) benchmark::DoNotOptimize(readCaption(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadCaption5MB);

// The floor: one plain memmem pass for the start marker over the same bytes.
void BM_MemmemPass5MB(benchmark::State& state) {
  const std::string& bytes = bigPicture();
  for (auto _ : state)
    benchmark::DoNotOptimize(::memmem(bytes.data(), bytes.size(), kCaptionStartMarker.data(),
                                      kCaptionStartMarker.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemmemPass5MB);

// A put into a ledger that already holds 100,000 keys (load, change, atomic save).
void BM_LedgerPutInto100kKeys(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const auto ledger = pictureLedgerPath(dir.path());
  if (!createFolderPath(ledger.parent_path())) state.SkipWithError("no ledger folder");
  std::string file = toGbk("[使用次数]") + "\r\n";
  for (int i = 0; i < 100000; ++i)
    file += md5Hex(std::to_string(i)) + "=" + std::to_string(i % 7) + "\r\n";
  if (!atomicWrite(ledger, file)) state.SkipWithError("ledger not written");
  long long n = 0;
  for (auto _ : state) {
    // Alternate an existing key deep in the file and a new one at the end.
    const std::string key =
        (n % 2 == 0) ? md5Hex(std::to_string(99000 + n % 1000)) : md5Hex("new" + std::to_string(n));
    if (!ledgerPut(ledger, key, n)) state.SkipWithError("ledgerPut failed");
    ++n;
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(ledger)) / 1e6;
}
BENCHMARK(BM_LedgerPutInto100kKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
