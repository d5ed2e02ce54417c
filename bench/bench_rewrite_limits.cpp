// Rewriting that a user can leave running, measured against the provider's stand-in
// with the advanced tier's limit (10 requests a second) and 10 % transient failures:
// the panel and a generation run rewrite 50 paragraphs each at the same time with
// the same app id, really waiting. Reported beside the floor the rate limit sets
// (requests × interval): empty paragraphs, 54003 answers, and the time ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "rewrite/rewrite_panel.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "support/text_codec.hpp"
#include "translation_fake.hpp"

namespace {

using namespace quillary;
using namespace std::chrono_literals;

constexpr int kParagraphsPerJob = 50;
constexpr auto kInterval = 110ms;  // the advanced tier's spacing

std::string paragraph(int job, int i) {
  return "第" + std::to_string(job) + "个任务的第" + std::to_string(i) +
         "段：今天天气很好，我们一起出去玩吧。";
}

void BM_PanelAndGenerationAtOnce(benchmark::State& state) {
  static int round = 0;
  for (auto _ : state) {
    fake::TranslationFake fake;
    if (!fake.start()) {
      state.SkipWithError("the translation stand-in cannot listen");
      return;
    }
    // A fresh app id per round: the process's limiter keeps each account's schedule.
    const std::string appid = "2024010100000" + std::to_string(1000 + round++);
    fake.addAccount(appid, "Secret_Key_0123");
    fake.setRateLimit(appid, 100ms);
    fake.setTransientFailures(0.10, 12);

    testing::TempDir dir;
    MemoryForm form;
    form.setText(ctl::AppId, appid);
    form.setText(ctl::SecretKey, "Secret_Key_0123");
    form.setChecked(ctl::TranslatePremium, true);
    std::string input;
    for (int i = 0; i < kParagraphsPerJob; ++i) input += paragraph(0, i) + "\r\n";
    form.setText(ctl::RewriteText, input);
    ServiceSettings services;
    services.translateEndpoint = fake.baseUrl();
    SleepingPacer pacer;  // the window's: real waits, the process's limiter
    std::stop_source stop;

    int emptyGenerated = 0;
    const auto started = std::chrono::steady_clock::now();
    std::thread panel([&] {
      JobContext ctx(form, stop.get_token(), pacer, dir.path(), services);
      runRewritePanel(ctx);
    });
    std::thread generation([&] {
      JobContext ctx(form, stop.get_token(), pacer, dir.path(), services);
      RewriteSession session(ctl::GenerateHint);
      for (int i = 0; i < kParagraphsPerJob; ++i) {
        if (rewriteText(ctx, session, paragraph(1, i)).text.empty()) ++emptyGenerated;
      }
    });
    panel.join();
    generation.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);

    int emptyPanel = 0;
    const auto lines = splitText(form.text(ctl::RewriteResult), "\r\n");
    for (const auto& line : lines) emptyPanel += line.empty() ? 1 : 0;
    emptyPanel += kParagraphsPerJob - static_cast<int>(lines.size());
    const auto requests = static_cast<double>(fake.requestCount());
    const double floor = requests * std::chrono::duration<double>(kInterval).count();
    state.counters["requests"] = requests;
    state.counters["transient"] =
        static_cast<double>(fake.answeredWith("52001") + fake.answeredWith("52002") +
                            fake.answeredWith("500") + fake.answeredWith("dropped"));
    state.counters["answers_54003"] = static_cast<double>(fake.answeredWith("54003"));
    state.counters["empty_paragraphs"] = emptyPanel + emptyGenerated;
    state.counters["floor_s"] = floor;
    state.counters["time_s"] = seconds;
    state.counters["time_to_floor"] = seconds / floor;
  }
}
BENCHMARK(BM_PanelAndGenerationAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
