// Generation with the pauses recorded instead of slept, over libraries of 10,000 and
// 100,000 items (half pictures with trailers, half joke texts) made here, and the
// parts an article spends its time in: listing the folder, reading captions, the
// usage ledgers and writing the page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stop_token>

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
      writeRaw(path, pictureItemBytes(pictureBody, caption, "http://cdn.test/" + std::to_string(k) + ".gif"));
      pictures.push_back(path);
      const std::string joke = "第" + std::to_string(k) + "个笑话：老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。";
      writeRaw(gif / (itemKey(toGbk(joke)) + ".txt"), toGbk(joke));
    }
  }
};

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
  for (auto _ : state) {
    composeArticle(gen);
    pacer.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateArticle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ListPictures(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(listItems(library.dir / "gif", kPicturePatterns));
}
BENCHMARK(BM_ListPictures)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ListJokes(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(listItems(library.dir / "gif", kTextItemPattern));
}
BENCHMARK(BM_ListJokes)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReadCaption(benchmark::State& state) {
  Library& library = libraryOf(static_cast<std::size_t>(state.range(0)));
  std::mt19937 draw(7);
  for (auto _ : state) {
    const fs::path& path = library.pictures[draw() % library.pictures.size()];
    benchmark::DoNotOptimize(readCaption(readFileBytes(path)));
  }
}
BENCHMARK(BM_ReadCaption)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One use counted: ledgerGet + ledgerPut on a ledger already holding `keys` keys.
void BM_LedgerUse(benchmark::State& state) {
  quillary::testing::TempDir dir;
  const fs::path ledger = dir / "gif.ini";
  const auto keys = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  std::string ini = toGbk("[使用次数]") + "\r\n";
  for (std::size_t k = 0; k < keys; ++k) {
    names.push_back(itemKey(std::to_string(k)));
    ini += names.back() + "=3\r\n";
  }
  writeRaw(ledger, ini);
  std::mt19937 draw(11);
  for (auto _ : state) {
    const std::string& key = names[draw() % names.size()];
    ledgerPut(ledger, key, ledgerGet(ledger, key) + 1);
  }
}
BENCHMARK(BM_LedgerUse)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
    for (int k = 0; k < 5; ++k) article.pictureBlock += std::string(kPictureTemplate) + "图片说明图片说明";
    for (int k = 0; k < 5; ++k) article.jokeBlock += std::string(kJokeTemplate) + std::string(60, 'x');
    article.page = fillTemplate(kPageTemplate, {{"标题", article.title}, {"gifneirong", article.pictureBlock},
                                                {"duanzi", article.jokeBlock}});
    writeArticle(gen, article);
  }
}
BENCHMARK(BM_WriteHtmlArticle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
