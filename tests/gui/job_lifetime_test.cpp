// The window destroyed while a job runs: the job's wait or transfer ends at once,
// and nothing the job still uses is gone under it (the sanitizer build turns a use
// after free into a failure).
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/worker_task.hpp"
#include "common/gate.hpp"
#include "common/local_server.hpp"
#include "gui_fixture.hpp"
#include "support/http_client.hpp"

namespace quillary::testing {
namespace {

using namespace std::chrono_literals;

// Every wait blocks until the stop, for a bounded time: a fault fails the test
// instead of hanging it. Tells the test when a job is waiting.
class StopOnlyPacer : public Pacer {
 public:
  bool wait(std::chrono::milliseconds, WaitKind, std::stop_token stop) override {
    waiting.open();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, 3s, [] { return false; });
    return !stop.stop_requested();
  }
  Gate waiting;
};

// What the job saw, shared with it: it may outlive the test's locals.
struct JobProbe {
  std::atomic<bool> stopped{false};  // its wait or transfer ended by a stop
};

class JobLifetimeTest : public GuiTest {
 protected:
  // Starts the one job of the window on its button and returns its run.
  std::shared_ptr<JobRun> start(JobEntry entry) {
    open(std::vector<JobSpec>{
        {.button = ctl::StartScreen, .startText = "开始", .entry = std::move(entry)}});
    click(ctl::StartScreen);
    return app_->jobs().task(ctl::StartScreen)->currentRun();
  }
  static bool ends(const std::shared_ptr<JobRun>& run) {
    return run && run->waitUntil(std::chrono::steady_clock::now() + 10s);
  }
};

TEST_F(JobLifetimeTest, DestroyingTheWindowEndsAJobBlockedInAWait) {
  auto pacer = std::make_shared<StopOnlyPacer>();
  pacer_ = pacer;
  auto probe = std::make_shared<JobProbe>();
  auto run = start([probe](JobContext& job) {
    job.form().setText(ctl::ScreenLog, "waiting");
    try {
      job.waitFor(std::chrono::minutes(2));
    } catch (const JobStopped&) {
      probe->stopped = true;
      throw;
    }
    job.form().setText(ctl::ScreenLog, "after the wait");
  });
  ASSERT_TRUE(serveUntil([&] { return pacer->waiting.isOpen(); }));

  app_.reset();
  ASSERT_TRUE(ends(run));
  EXPECT_TRUE(probe->stopped.load());
}

TEST_F(JobLifetimeTest, DestroyingTheWindowEndsAJobBlockedInATransfer) {
  Gate requested;
  Gate release;  // the server holds the request open until then
  LocalServer server;
  server.server().Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
    requested.open();
    release.pass(3s);
    res.set_content("late", "text/plain");
  });
  server.start();
  auto probe = std::make_shared<JobProbe>();
  auto run = start([probe, url = server.baseUrl() + "/hold"](JobContext& job) {
    job.form().setText(ctl::ScreenLog, "fetching");
    const HttpResult reply = fetchText(url, job.httpOptions());
    probe->stopped = reply.aborted;
    job.form().setText(ctl::ScreenLog, "after the transfer");
  });
  ASSERT_TRUE(serveUntil([&] { return requested.isOpen(); }));

  app_.reset();
  const bool ended = ends(run);
  release.open();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(probe->stopped.load());
}

}  // namespace
}  // namespace quillary::testing
