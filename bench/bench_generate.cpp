// Generation with the pauses recorded instead of slept, over libraries of 10,000 and
// 100,000 items (half pictures with trailers, half joke texts) made here in a
// temporary folder, and the parts an article spends its time in: listing the
// folder, reading captions, the usage ledgers and writing the page.
//
// QUILLARY_BENCH_MILLION=1 adds a library of 1,000,000 items (about 4 GB on disk,
// made in a few minutes, removed at the end) and ledgers of 1,000,000 keys.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stop_token>
#include <thread>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "generate/article_composer.hpp"
#include "generate/article_output.hpp"
#include "generate/generation_run.hpp"
#include "library/material_library.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace {

using namespace quillary;
namespace fs = std::filesystem;

void writeRaw(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A run directory whose library holds `items` items, half pictures, half texts.
struct Library {
  quillary::testing::TempDir dir;
  std::vector<fs::path> pictures;
  explicit Library(std::size_t items) {
    const fs::path gif = dir / "gif";
    fs::create_directories(gif);
    fs::create_directories(dir / "html" / "img");
    fs::create_directories(dir / "data");
    const std::string pictureBody = "GIF89a" + std::string(2048, '\x5a');
    for (std::size_t k = 0; k < items / 2; ++k) {
      const std::string caption = "搞笑图片说明第" + std::to_string(k) + "张，看完笑出声";
      const fs::path path = gif / (itemKey(toGbk(caption)) + ".gif");
      writeRaw(path, pictureItemBytes(pictureBody, caption,
                                      "http://cdn.test/" + std::to_string(k) + ".gif"));
      pictures.push_back(path);
      const std::string joke = "第" + std::to_string(k) +
                               "个笑话：老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。";
      writeRaw(gif / (itemKey(toGbk(joke)) + ".txt"), toGbk(joke));
    }
    // A folder changed in the last two seconds is listed again for every article;
    // measure the library as it stands between collections.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
};

bool millionWanted() {
  const char* value = std::getenv("QUILLARY_BENCH_MILLION");
  return value && std::string(value) == "1";
}

// Library sizes measured: 10,000 and 100,000 items, and 1,000,000 when asked for.
void librarySizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000);
  if (millionWanted()) b->Arg(1'000'000);
}

// Bytes this process has handed to write() so far.
double bytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string name;
  double value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  return 0;
}

// A ledger file of `keys` keys with their names.
std::string ledgerFile(std::size_t keys, std::vector<std::string>& names) {
  std::string ini = toGbk("[使用次数]") + "\r\n";
  ini.reserve(keys * 40);
  for (std::size_t k = 0; k < keys; ++k) {
    names.push_back(itemKey(std::to_string(k)));
    ini += names.back() + "=3\r\n";
  }
  return ini;
}

Library& libraryOf(std::size_t items) {
  static std::map<std::size_t, std::unique_ptr<Library>> cache;
  auto& slot = cache[items];
  if (!slot) slot = std::make_unique<Library>(items);
  return *slot;
}

// The window's defaults: 5 pictures linked by their trailers, 5 jokes with network
// pictures, HTML output. Items are never used up during the measurement.
void configure(MemoryForm& form, const Library& library) {
  form.setText(ctl::LibraryFolder, pathToUtf8(library.dir / "gif"));
  form.setText(ctl::MaxUses, "1000000000");
}

void BM_GenerateArticle(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  MemoryForm form;
  configure(form, library);
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx(form, stop.get_token(), pacer, library.dir.path(), ServiceSettings{});
  Generation gen{ctx, processRandom(), {}};
  // The run's first article lists the library (BM_ListPictures, BM_ListJokes); the
  // figure is the cost of each article after it.
  composeArticle(gen);
  pacer.clear();
  const double before = bytesWritten();
  for (auto _ : state) {
    composeArticle(gen);
    pacer.clear();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["written/article"] =
      benchmark::Counter((bytesWritten() - before) / static_cast<double>(state.iterations()));
  state.counters["listings"] = static_cast<double>(gen.memory->listings.reads());
}
BENCHMARK(BM_GenerateArticle)->Apply(librarySizes)->Unit(benchmark::kMillisecond);

// A library of 1,000 pictures whose captions are all over the limit. Arg 1: every
// article is the first of its run and reads each caption once; arg 0: a later
// article of the run, which draws none of them again. The counter is the pause an
// article would sleep at normal pace (one second per redraw before the redraws were
// bounded: about 1,000 s here).
void BM_ArticleWhenNoCaptionFits(benchmark::State& state) {
  static Library library(2'000);
  MemoryForm form;
  configure(form, library);
  form.setText(ctl::CaptionMaxLength, "3");
  form.setText(ctl::JokeCount, "0");
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx(form, stop.get_token(), pacer, library.dir.path(), ServiceSettings{});
  Generation gen{ctx, processRandom(), {}};
  const bool firstOfRun = state.range(0) == 1;
  composeArticle(gen);  // a later article follows one that met every picture
  double pausedSeconds = 0;
  for (auto _ : state) {
    if (firstOfRun) gen.failed = {};
    pacer.clear();
    composeArticle(gen);
    for (const auto& wait : pacer.waits())
      pausedSeconds += static_cast<double>(wait.duration.count()) / 1000.0;
  }
  state.counters["paused_s_per_article"] =
      benchmark::Counter(pausedSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ArticleWhenNoCaptionFits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ListPictures(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(listItems(library.dir / "gif", kPicturePatterns));
}
BENCHMARK(BM_ListPictures)->Apply(librarySizes)->Unit(benchmark::kMillisecond);

void BM_ListJokes(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(listItems(library.dir / "gif", kTextItemPattern));
}
BENCHMARK(BM_ListJokes)->Apply(librarySizes)->Unit(benchmark::kMillisecond);

void BM_ReadCaption(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  std::mt19937 draw(7);
  for (auto _ : state) {
    const fs::path& path = library.pictures[draw() % library.pictures.size()];
    benchmark::DoNotOptimize(readCaption(readFileBytes(path)));
  }
}
BENCHMARK(BM_ReadCaption)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One use counted the way every use used to be: ledgerGet + ledgerPut, a whole
// read and rewrite of the file, on a ledger already holding `keys` keys.
void BM_LedgerUseOneByOne(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const fs::path ledger = dir / "gif.ini";
  std::vector<std::string> names;
  writeRaw(ledger, ledgerFile(static_cast<std::size_t>(state.range(0)), names));
  std::mt19937 draw(11);
  for (auto _ : state) {
    const std::string& key = names[draw() % names.size()];
    ledgerPut(ledger, key, ledgerGet(ledger, key) + 1);
  }
}
BENCHMARK(BM_LedgerUseOneByOne)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One article's uses as generation counts them now: 10 uses (5 pictures, 5 jokes,
// 2 of them new keys) in the ledger held in memory, then the one write of the file
// (staged, flushed and renamed into place) that the article's commit makes.
void BM_LedgerArticle(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const fs::path file = dir / "gif.ini";
  std::vector<std::string> names;
  writeRaw(file, ledgerFile(static_cast<std::size_t>(state.range(0)), names));
  UsageLedger ledger;
  std::string error;
  if (!ledger.load(file, error)) state.SkipWithError(error.c_str());
  std::mt19937 draw(11);
  long long fresh = 0;
  const double before = bytesWritten();
  for (auto _ : state) {
    for (int use = 0; use < 8; ++use) {
      const std::string& key = names[draw() % names.size()];
      ledger.put(key, ledger.get(key) + 1);
    }
    for (int use = 0; use < 2; ++use) ledger.put(itemKey("fresh" + std::to_string(fresh++)), 1);
    const Result<fs::path> staged = stageFile(file, ledger.bytes());
    const Status placed = staged ? placeStagedFile(staged.value(), file) : staged.status();
    if (!placed) state.SkipWithError(placed.error().c_str());
  }
  state.counters["written/article"] =
      benchmark::Counter((bytesWritten() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LedgerArticle)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(1'000)->Arg(100'000);
      if (millionWanted()) b->Arg(1'000'000);
    })
    ->Unit(benchmark::kMillisecond);

// Reading a ledger into memory, once per run.
void BM_LedgerLoad(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const fs::path file = dir / "gif.ini";
  std::vector<std::string> names;
  writeRaw(file, ledgerFile(static_cast<std::size_t>(state.range(0)), names));
  for (auto _ : state) {
    UsageLedger ledger;
    std::string error;
    if (!ledger.load(file, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(ledger.get(names.front()));
  }
}
BENCHMARK(BM_LedgerLoad)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_WriteHtmlArticle(benchmark::State& state) {
  quillary::testing::TempDir dir;
  fs::create_directories(dir / "html");
  MemoryForm form;
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx(form, stop.get_token(), pacer, dir.path(), ServiceSettings{});
  Generation gen{ctx, processRandom(), {}};
  int n = 0;
  for (auto _ : state) {
    WorkingArticle article;
    article.title = "搞笑GIF段子：文章" + std::to_string(n++);
    for (int k = 0; k < 5; ++k)
      article.pictureBlock += std::string(kPictureTemplate) + "图片说明图片说明";
    for (int k = 0; k < 5; ++k)
      article.jokeBlock += std::string(kJokeTemplate) + std::string(60, 'x');
    article.page = fillTemplate(kPageTemplate, {{"标题", article.title},
                                                {"gifneirong", article.pictureBlock},
                                                {"duanzi", article.jokeBlock}});
    writeArticle(gen, article);
  }
}
BENCHMARK(BM_WriteHtmlArticle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
