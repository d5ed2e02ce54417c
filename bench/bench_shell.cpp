// The window-free shell: what a start-up, a save, a log entry and a job start cost
// beside the work around them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/settings_store.hpp"
#include "app/startup.hpp"
#include "app/worker_task.hpp"
#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"

namespace quillary {
namespace {

struct Fixture {
  testing::TempDir home;
  testing::TempDir runDir;
  SettingsStore store{KeyProtection(home / "key")};
  Fixture() {
    MemoryForm form;
    form.setText(ctl::SecretKey, "bench_secret_key_0001");
    form.setText(ctl::LogBox, std::string(3000, 'x'));
    if (!store.save(form, settingsFilePath(runDir.path()))) std::abort();
  }
};

void BM_SettingsSave(benchmark::State& state) {
  Fixture f;
  MemoryForm form;
  const auto file = settingsFilePath(f.runDir.path());
  for (auto _ : state) benchmark::DoNotOptimize(f.store.save(form, file));
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

void BM_SettingsLoad(benchmark::State& state) {
  Fixture f;
  const auto file = settingsFilePath(f.runDir.path());
  for (auto _ : state) {
    MemoryForm form;
    f.store.load(form, file);
    benchmark::DoNotOptimize(form.text(ctl::SecretKey));
  }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

// The whole window-free start-up: folders, boxes, settings, status bar.
void BM_StartUp(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    MemoryForm form;
    benchmark::DoNotOptimize(startUp(form, f.runDir.path(), f.store, {.desktopShortcut = false}));
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMicrosecond);

// A stop-guarded form call against a plain one.
void BM_FormCall(benchmark::State& state) {
  MemoryForm form;
  std::stop_source stop;
  JobForm guarded(form, stop.get_token());
  Form& target = state.range(0) ? static_cast<Form&>(guarded) : static_cast<Form&>(form);
  for (auto _ : state) target.setText(ctl::GenerateHint, "提示：第1篇");
}
BENCHMARK(BM_FormCall)->Arg(0)->Arg(1);

void BM_AppendLogNearLimit(benchmark::State& state) {
  MemoryForm form;
  form.setChecked(ctl::ShowLog, true);
  for (auto _ : state) appendLog(form, "使用段子：一个不太长的段子");
}
BENCHMARK(BM_AppendLogNearLimit);

// Press to job end for an empty job: thread start and the protocol.
void BM_JobStartToEnd(benchmark::State& state) {
  testing::TempDir dir;
  JobThreads threads;
  WorkerTask task(
      {.button = ctl::StartImport, .startText = "批量导入", .toggles = false},
      {std::make_shared<MemoryForm>(), std::make_shared<RecordingPacer>(), dir.path(), {}},
      threads);
  for (auto _ : state) {
    task.press();
    task.currentRun()->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }
}
BENCHMARK(BM_JobStartToEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillary

BENCHMARK_MAIN();
