/*
 * Drives WorkerTask and JobBoard with a shared MemoryForm, a RecordingPacer, JobThreads and a
 * service-settings supplier that returns a fixed collect endpoint. A typical case presses the
 * button, waits on a Gate that the job opens once it is running, presses again, and then waits for
 * the run to end. It then checks the caption, the hint, the messages and the enabled state. A form
 * observer counts writes to ScreenLog, so a job that kept writing after its stop would change the
 * count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/jobs.hpp"
#include "app/worker_task.hpp"
#include "common/gate.hpp"
#include "common/temp_dir.hpp"
#include "core/memory_form.hpp"

namespace quillary {
namespace {

using namespace std::chrono_literals;

// Returns false for a null run or after 20 seconds, so a job that hangs fails the case instead of
// blocking it.
bool finishes(const std::shared_ptr<JobRun>& run) {
  return run && run->waitUntil(std::chrono::steady_clock::now() + 20s);
}

// Writes its label as fast as it can until stopped; counts the writes the form saw.
class WorkerTaskTest : public ::testing::Test {
 protected:
  // Only ScreenLog writes are counted. That is the label busyJob writes, with the numbers 0, 1, 2,
  // … in turn.
  WorkerTaskTest() {
    form.setObserver([this](ControlId id, std::string_view, bool) {
      if (id == ctl::ScreenLog) ++writes;
    });
  }
  // The services are handed over as a function; the generation case shows that the run reads them
  // when it starts.
  JobEnvironment env() {
    return {sharedForm, sharedPacer, dir.path(), [] {
              ServiceSettings s;
              s.collectEndpoint = "http://127.0.0.1:1234";
              return s;
            }};
  }
  // The loop has no exit of its own, so only a stop ends the run. The gate opens after the first
  // write.
  JobEntry busyJob() {
    return [this](JobContext& ctx) {
      for (int i = 0;; ++i) {
        ctx.form().setText(ctl::ScreenLog, std::to_string(i));
        started.open();
        std::this_thread::yield();
      }
    };
  }
  // Fails the case if the gate does not open, which means the job body was never entered.
  void waitStarted() { ASSERT_TRUE(started.pass()) << "the job did not start"; }

  testing::TempDir dir;
  // Shared with the runs, which hold what they use.
  std::shared_ptr<MemoryForm> sharedForm = std::make_shared<MemoryForm>();
  MemoryForm& form = *sharedForm;
  // The runs hold their own shared pointers; the references are only for the checks.
  std::shared_ptr<RecordingPacer> sharedPacer = std::make_shared<RecordingPacer>();
  RecordingPacer& pacer = *sharedPacer;
  JobThreads threads;
  std::atomic<int> writes{0};
  testing::Gate started;
};

TEST_F(WorkerTaskTest, TogglingJobStartsAndStopsAndWritesNothingAfterTheStop) {
  WorkerTask task({.button = ctl::StartScreen, .startText = "开始", .entry = busyJob()}, env(),
                  threads);
  // The press shows "停止" on the button before the job has written anything.
  task.press();
  EXPECT_EQ(form.text(ctl::StartScreen), "停止");
  waitStarted();
  EXPECT_TRUE(task.running());

  task.press();
  const int atStop = writes;
  const std::string labelAtStop = form.text(ctl::ScreenLog);
  EXPECT_EQ(form.text(ctl::StartScreen), "开始");
  // After the caption goes back, the run must finish and leave the write count and the label as
  // they were at the stop.
  ASSERT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(writes, atStop);
  EXPECT_EQ(form.text(ctl::ScreenLog), labelAtStop);  // its labels keep their last text
}

// A job that ends by itself leaves "停止" on the button. The next press only puts back the start
// text and keeps the old run, and the press after that starts a new run.
TEST_F(WorkerTaskTest, NaturalEndLeavesStopAndNeedsOnePressToReset) {
  std::atomic<int> runs{0};
  WorkerTask task({.button = ctl::StartGenerate,
                   .startText = "开始生成",
                   .entry =
                       [&](JobContext& ctx) {
                         ++runs;
                         ctx.form().setText(ctl::GenerateHint, ctx.services().collectEndpoint);
                       }},
                  env(), threads);
  task.press();
  ASSERT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(form.text(ctl::StartGenerate), "停止");
  EXPECT_EQ(form.text(ctl::GenerateHint), "http://127.0.0.1:1234");  // services read at the start

  const auto ended = task.currentRun();
  // No new run is made here; the run count stays at 1.
  task.press();  // only turns the caption back
  EXPECT_EQ(form.text(ctl::StartGenerate), "开始生成");
  EXPECT_EQ(task.currentRun(), ended);
  EXPECT_EQ(runs, 1);

  task.press();  // a fresh run
  EXPECT_EQ(form.text(ctl::StartGenerate), "停止");
  ASSERT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(runs, 2);
}

TEST_F(WorkerTaskTest, FailedCheckBeforeAStartShowsTheMessageAndChangesNothing) {
  bool entered = false;
  WorkerTask task({.button = ctl::StartRewriteText,
                   .startText = "开始",
                   .check = [](Form&, const ServiceSettings&) { return false; },
                   .entry = [&](JobContext&) { entered = true; }},
                  env(), threads);
  // The check fails before anything changes: there is no run, the caption is unchanged, and one
  // message is shown.
  task.press();
  EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  EXPECT_EQ(task.currentRun(), nullptr);
  ASSERT_EQ(form.messages().size(), 1u);
  EXPECT_EQ(form.messages()[0], kCredentialsFailedMessage);
  EXPECT_FALSE(entered);
}

// Generation: the check runs on every press while rewriting is on, so a failing
// check also keeps a running job going; unchecking lets the next press stop it.
TEST_F(WorkerTaskTest, CheckOnEveryPressKeepsARunningJobWhenItFails) {
  // The check passes while Rewrite is off; while it is on, it depends on credentialsOk.
  std::atomic<bool> credentialsOk{true};
  WorkerTask task(
      {.button = ctl::StartGenerate,
       .startText = "开始生成",
       .check = [&](Form& f,
                    const ServiceSettings&) { return !f.checked(ctl::Rewrite) || credentialsOk; },
       .checkOnEveryPress = true,
       .entry = busyJob()},
      env(), threads);
  form.setChecked(ctl::Rewrite, true);
  task.press();
  waitStarted();
  credentialsOk = false;
  // A failing check on the stopping press shows the message and leaves the job running with "停止".
  task.press();
  EXPECT_EQ(form.messages().size(), 1u);
  EXPECT_EQ(form.text(ctl::StartGenerate), "停止");
  EXPECT_TRUE(task.running());

  // With Rewrite off the check passes, so the same press stops the job and adds no second message.
  form.setChecked(ctl::Rewrite, false);
  task.press();
  EXPECT_EQ(form.text(ctl::StartGenerate), "开始生成");
  EXPECT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(form.messages().size(), 1u);
}

// The stop writes stoppedHint into the hint label over the job's own "采集中", and the button goes
// back to its start text.
TEST_F(WorkerTaskTest, CollectionWritesItsHintOnStartAndStop) {
  WorkerTask task({.button = ctl::StartCollect,
                   .startText = "开始采集",
                   .entry =
                       [this](JobContext& ctx) {
                         for (;;) {
                           ctx.form().setText(ctl::CollectHint, "采集中");
                           started.open();
                         }
                       },
                   .hintLabel = ctl::CollectHint,
                   .startedHint = "开始采集",
                   .stoppedHint = "停止采集了"},
                  env(), threads);
  task.press();
  waitStarted();
  task.press();
  ASSERT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(form.text(ctl::CollectHint), "停止采集了");
  EXPECT_EQ(form.text(ctl::StartCollect), "开始采集");

  // The gate is closed so that the next wait proves the second run has started.
  started.close();
  task.press();
  EXPECT_EQ(form.text(ctl::StartCollect), "停止");
  waitStarted();
  EXPECT_EQ(form.text(ctl::CollectHint), "采集中");
  task.press();
  ASSERT_TRUE(finishes(task.currentRun()));
}

TEST_F(WorkerTaskTest, NonTogglingJobStartsOnEveryPressAndEndsWithItsButtonEnabled) {
  std::atomic<int> runs{0};
  // Holds the job after it has disabled its button, so the disabled state can be seen before the
  // job ends.
  testing::Gate release;
  WorkerTask task({.button = ctl::StartImport,
                   .startText = "批量导入",
                   .toggles = false,
                   .entry =
                       [&](JobContext& ctx) {
                         ctx.form().setEnabled(ctl::StartImport, false);
                         ++runs;
                         EXPECT_TRUE(release.pass());
                         ctx.form().setEnabled(ctl::StartImport, true);
                       }},
                  env(), threads);
  // With toggling off, the caption never changes, and each press starts a new run.
  task.press();
  EXPECT_FALSE(form.enabled(ctl::StartImport));  // from the press on, until the job is done
  release.open();
  ASSERT_TRUE(finishes(task.currentRun()));
  task.press();
  ASSERT_TRUE(finishes(task.currentRun()));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(form.text(ctl::StartImport), "批量导入");
  EXPECT_TRUE(form.enabled(ctl::StartImport));
}

// An error that ends a job reaches the user as a log line and a message, and
// frees the button; a job's own failure text is shown as it is.
TEST_F(WorkerTaskTest, AFailingJobTellsTheUserAndFreesItsButton) {
  // A std::exception is shown as "任务出错：" followed by its what() text. JobFailed is shown as it is.
  // Anything else that is thrown is shown as "任务出错：未知错误".
  struct Case {
    std::function<void()> fail;
    std::string shown;
  } cases[] = {
      {[] { throw std::runtime_error("disk on fire"); }, "任务出错：disk on fire"},
      {[] { throw JobFailed("保存失败：a.txt：磁盘空间不足"); }, "保存失败：a.txt：磁盘空间不足"},
      {[] { throw 42; }, "任务出错：未知错误"},
  };
  // ShowLog is on, so the failure text also goes into the log box.
  form.setChecked(ctl::ShowLog, true);
  for (const Case& c : cases) {
    // The log box is emptied on each round so that the comparison sees only this failure.
    form.setText(ctl::LogBox, "");
    WorkerTask task({.button = ctl::ConvertToText,
                     .startText = "把所有段子转换成txt明文",
                     .toggles = false,
                     .entry =
                         [&](JobContext& ctx) {
                           ctx.form().setEnabled(ctl::ConvertToText, false);
                           c.fail();
                         }},
                    env(), threads);
    task.press();
    ASSERT_TRUE(finishes(task.currentRun()));
    EXPECT_TRUE(form.enabled(ctl::ConvertToText));
    EXPECT_EQ(form.messages().back(), c.shown);
    // The log line is the shown text followed by two CR LFs. The button the job had disabled is
    // enabled again.
    EXPECT_EQ(form.text(ctl::LogBox), c.shown + "\r\n\r\n");
  }
}

TEST_F(WorkerTaskTest, ShutdownStopsEveryRunningJob) {
  JobBoard board({{.button = ctl::StartScreen, .startText = "开始", .entry = busyJob()},
                  {.button = ctl::StartImport, .startText = "批量导入", .toggles = false}},
                 env());
  // A button with no job returns false; a button that has a job returns true, even when its entry
  // is empty.
  EXPECT_FALSE(board.press(ctl::Save));
  EXPECT_TRUE(board.press(ctl::StartScreen));
  waitStarted();
  EXPECT_TRUE(board.press(ctl::StartImport));  // an empty entry does nothing
  EXPECT_TRUE(board.anyRunning());
  // The shutdown waits up to 20 seconds with an empty callback, and afterwards nothing is running.
  EXPECT_TRUE(board.shutdown(20s, [] {}));
  EXPECT_FALSE(board.anyRunning());
  EXPECT_EQ(form.text(ctl::StartScreen), "停止");  // closing does not touch captions
}

// The table has eight rows, one per job button, each with its toggling and check settings. Four
// further buttons have plain button actions.
TEST(JobTable, OneRowPerJobButtonWithItsProtocol) {
  const auto table = jobTable();
  struct Row {
    ControlId button;
    bool toggles;
    bool check;
  };
  const Row rows[] = {{ctl::StartCollect, true, false}, {ctl::StartImport, false, false},
                      {ctl::StartScreen, true, false},  {ctl::ConvertToText, false, false},
                      {ctl::StartGenerate, true, true}, {ctl::StartRewriteText, true, true},
                      {ctl::StartDedupe, true, false},  {ctl::StartPublish, true, false}};
  // Equal sizes plus a match for each row mean the table has no job outside this list.
  ASSERT_EQ(table.size(), std::size(rows));
  for (const Row& row : rows) {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const JobSpec& s) { return s.button == row.button; });
    ASSERT_NE(it, table.end()) << row.button;
    EXPECT_EQ(it->toggles, row.toggles) << row.button;
    EXPECT_EQ(static_cast<bool>(it->check), row.check) << row.button;
    // The start text is the button's caption in the window.
    EXPECT_EQ(it->startText, findControl(row.button)->caption) << row.button;
  }
  const auto actions = buttonActions();
  for (ControlId c : {ctl::TestCredentials, ctl::ClearRewriteText, ctl::PreviewJokePicture,
                      ctl::PreviewQuizPicture}) {
    EXPECT_NE(findButtonAction(actions, c), nullptr) << c;
  }
}

// Generation's check passes untouched while rewriting is off (no request is made).
TEST(JobTable, GenerationChecksCredentialsOnlyWhileRewritingIsOn) {
  // The generation row is looked up by its button and must exist.
  const auto table = jobTable();
  auto gen = std::find_if(table.begin(), table.end(),
                          [](const JobSpec& s) { return s.button == ctl::StartGenerate; });
  ASSERT_NE(gen, table.end());
  MemoryForm form;
  EXPECT_TRUE(gen->checkOnEveryPress);
  // A fresh form has Rewrite unchecked, so the check passes even with empty ServiceSettings.
  EXPECT_TRUE(gen->check(form, ServiceSettings{}));
}

}  // namespace
}  // namespace quillary
