// Block-word screening over a library folder. Two uses:
//   bench_screening                      Google Benchmark over a small generated library
//   bench_screening --folder DIR --words FILE
//                                        one screening run over DIR (words: UTF-8, one a
//                                        line), printing the elapsed seconds and the number
//                                        of deleted items; used by screening-vs-grep.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "library/material_library.hpp"
#include "library/screening_job.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace {

using namespace quillary;

// Result of one screening run: wall-clock seconds and how many times the log's marker string was
// found.
struct Outcome {
  double seconds = 0;
  std::size_t logLines = 0;
};

// Runs runScreening synchronously on an in-memory form holding the folder and the CR LF joined
// word list, timing only that call with steady_clock.
Outcome screenOnce(const std::filesystem::path& folder, const std::string& wordsCrlf) {
  MemoryForm form;
  form.setText(ctl::ScreenFolder, pathToUtf8(folder));
  form.setText(ctl::BlockWords, wordsCrlf);
  RecordingPacer pacer;
  // Nothing ever requests a stop on this source, so the run always goes to its own end.
  std::stop_source stop;
  JobContext ctx(form, stop.get_token(), pacer, folder.parent_path(), ServiceSettings{});
  const auto start = std::chrono::steady_clock::now();
  runScreening(ctx);
  const auto end = std::chrono::steady_clock::now();
  Outcome out;
  out.seconds = std::chrono::duration<double>(end - start).count();
  const std::string log = form.text(ctl::ScreenLog);
  // The search restarts one byte past each hit, so every occurrence of the marker is counted once.
  for (std::size_t p = log.find(" 已删除\r\n"); p != std::string::npos;
       p = log.find(" 已删除\r\n", p + 1))
    ++out.logLines;
  return out;
}

// Reads the word file in binary mode and joins its lines with CR LF. For a file "a\r\nb\n" the
// lines are "a" and "b" and the list becomes "a\r\nb". A missing or unreadable file gives no
// lines, so screening runs with an empty list; the result is always 0.
int driver(const std::filesystem::path& folder, const std::filesystem::path& wordsFile) {
  std::ifstream in(wordsFile, std::ios::binary);
  std::string line, words;
  while (std::getline(in, line)) {
    // Binary mode keeps the CR of CR LF lines, so it is dropped here; LF and CR LF files give the
    // same list.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!words.empty()) words += "\r\n";
    words += line;
  }
  const Outcome out = screenOnce(folder, words);
  // Seconds with three decimals, a space, then the count: the one line the script reads.
  std::printf("%.3f %zu\n", out.seconds, out.logLines);
  return 0;
}

// A small library: 1000 text items and 200 captioned pictures of 50 KB.
void BM_ScreenSmallLibrary(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const auto folder = dir.path() / "gif";
  if (!createFolderPath(folder)) state.SkipWithError("no library folder");
  // Filled with a fixed byte pattern, so every run writes the same picture content.
  std::string picture(50 * 1024, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  std::size_t bytes = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = toGbk("第" + std::to_string(i) +
                                   "个段子：今天天气很好，我们去公园散步，看见一只猫在树上睡觉。");
    // Items are named by the MD5 of their own GBK bytes; each i gives a different text and so a
    // different name.
    if (!atomicWrite(folder / (md5Hex(text) + ".txt"), text))
      state.SkipWithError("item not written");
    bytes += text.size();
  }
  for (int i = 0; i < 200; ++i) {
    const std::string item =
        pictureItemBytes(picture, "图片说明" + std::to_string(i), "http://h/p.gif");
    // Picture names come from the MD5 of the index, giving 200 distinct files.
    if (!atomicWrite(folder / (md5Hex(std::to_string(i)) + ".gif"), item))
      state.SkipWithError("item not written");
    bytes += item.size();
  }
  // The library is built once, so any item deleted in one iteration is already gone in the next.
  for (auto _ : state)
    benchmark::DoNotOptimize(screenOnce(folder, "微信\r\nQQ\r\n公众号\r\n天天趣图\r\n更多精彩"));
  // Bytes processed are iterations times the total size of all 1200 items written above.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScreenSmallLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder, words;
  // Arguments are read in pairs; a flag given as the last argument has no value and is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    if (std::strcmp(argv[i], "--words") == 0) words = argv[i + 1];
  }
  // Only with both flags does it run the driver; otherwise the benchmarks run.
  if (!folder.empty() && !words.empty()) return driver(folder, words);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
