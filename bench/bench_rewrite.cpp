// Cost of rewriting apart from the pauses the provider demands: building a signed
// request for the panel's largest text, and the panel job end to end against a
// local server with the pauses recorded instead of slept.
#include <benchmark/benchmark.h>

#include <stop_token>

#include "common/local_server.hpp"
#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "rewrite/rewrite_panel.hpp"
#include "rewrite/translator.hpp"

namespace {

using namespace quillary;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The 14-character sentence is repeated 2000 / 14 = 142 times, giving 1,988 characters, or 5,964
// UTF-8 bytes per iteration. The argument switches keepUnreserved between true and false.
void BM_RequestUrl2000Characters(benchmark::State& state) {
  const Translator translator("https://translate.example",
                              {"20240101000000001", "Secret_Key_0123"});
  const std::string text = repeat("今天天气很好，我们出去玩吧。", 2000 / 14);
  const bool keepUnreserved = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(translator.requestUrl(text, "auto", "en", keepUnreserved));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RequestUrl2000Characters)->Arg(1)->Arg(0);

void BM_PanelJob50Paragraphs(benchmark::State& state) {
  quillary::testing::LocalServer server;
  // Every translation request gets the same one-result answer, so the job never waits on real
  // text.
  server.server().Get("/api/trans/vip/translate", [](const httplib::Request&,
                                                     httplib::Response& res) {
    res.set_content(
        R"({"from":"zh","to":"en","trans_result":[{"src":"x","dst":"\u6362\u4e2a\u8bf4\u6cd5"}]})",
        "application/json");
  });
  server.start();
  quillary::testing::TempDir dir;
  MemoryForm form;
  std::string input;
  // Fifty lines, each separated by CRLF, with every paragraph longer than twenty bytes.
  for (int i = 0; i < 50; ++i) input += "这是一个需要改写的段落，它比二十个字节更长一些。\r\n";
  form.setText(ctl::RewriteText, input);
  ServiceSettings services;
  services.translateEndpoint = server.baseUrl();
  RecordingPacer pacer;
  std::stop_source stop;
  for (auto _ : state) {
    // A fresh context for each iteration. Clearing the pacer keeps recorded waits from piling up
    // across iterations.
    JobContext ctx(form, stop.get_token(), pacer, dir.path(), services);
    runRewritePanel(ctx);
    pacer.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 50);
}
BENCHMARK(BM_PanelJob50Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
