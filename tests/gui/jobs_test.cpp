// Jobs through the real window: the button protocol, a stop after which the job
// writes nothing, the general log, closing with a job running.
#include <QPlainTextEdit>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/settings_store.hpp"
#include "app/worker_task.hpp"
#include "common/gate.hpp"
#include "gui_fixture.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

// Entries run off the window thread and bump starts_ while the test reads it, which is why it is
// atomic.
class JobWindowTest : public GuiTest {
 protected:
  std::string caption(ControlId button) { return window().text(button); }
  std::shared_ptr<JobRun> run(ControlId button) { return app_->jobs().task(button)->currentRun(); }
  // Before the first click the task has no run, so this is false rather than failing.
  bool finished(ControlId button) {
    auto r = run(button);
    return r && r->finished();
  }
  std::atomic<int> starts_{0};
};

// With a toggling job, a natural end leaves the caption at "停止". The next click only resets the
// caption, and only the click after that starts a second run, as the start count of 1 then 2
// shows.
TEST_F(JobWindowTest, ToggleNaturalEndAndRestart) {
  open(std::vector<JobSpec>{{.button = ctl::StartScreen,
                             .startText = "开始",
                             .toggles = true,
                             .entry = [this](JobContext& job) {
                               ++starts_;
                               job.form().appendText(ctl::ScreenLog, "done\r\n");
                             }}});
  ASSERT_EQ(caption(ctl::StartScreen), "开始");
  click(ctl::StartScreen);
  EXPECT_EQ(caption(ctl::StartScreen), "停止");
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartScreen); }));
  EXPECT_EQ(window().text(ctl::ScreenLog), "done\r\n");
  EXPECT_EQ(caption(ctl::StartScreen), "停止") << "a natural end leaves the caption";

  click(ctl::StartScreen);  // only turns the button back
  EXPECT_EQ(caption(ctl::StartScreen), "开始");
  EXPECT_EQ(starts_.load(), 1);

  click(ctl::StartScreen);  // a fresh run
  EXPECT_EQ(caption(ctl::StartScreen), "停止");
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartScreen); }));
  EXPECT_EQ(starts_.load(), 2);
  EXPECT_EQ(window().text(ctl::ScreenLog), "done\r\ndone\r\n");
}

// The gate holds the job inside its work until the test has pressed stop, so the rest of the entry
// runs with the stop already requested.
TEST_F(JobWindowTest, AfterAStopTheJobWritesNothing) {
  Gate gate;
  std::atomic<bool> sawStop{false};
  const auto output = runDir() / "html" / "after-stop.html";
  open(std::vector<JobSpec>{
      {.button = ctl::StartCollect,
       .startText = "开始采集",
       .toggles = true,
       .entry =
           [&](JobContext& job) {
             job.form().setText(ctl::CollectHint, "working");
             gate.pass();  // the stop is pressed while the job is busy here
             sawStop = job.stopRequested();
             job.commitFile(output, "late").ignoreFailure();  // throws: stopped
             job.form().setText(ctl::CollectHint, "late write");
           },
       .hintLabel = ctl::CollectHint,
       .startedHint = "开始采集",
       .stoppedHint = "停止采集了"}});
  click(ctl::StartCollect);
  ASSERT_TRUE(serveUntil([&] { return window().text(ctl::CollectHint) == "working"; }));
  click(ctl::StartCollect);
  EXPECT_EQ(caption(ctl::StartCollect), "开始采集");
  EXPECT_EQ(window().text(ctl::CollectHint), "停止采集了");

  // The gate opens only after the stop, so the job resumes already stopped.
  gate.open();
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartCollect); }));
  // Serving events once more lets any update the job queued reach the window before the hint is
  // checked.
  QApplication::processEvents();
  EXPECT_TRUE(sawStop.load());
  // The hint still shows stoppedHint, so the "late write" after the refused commit never reached
  // the window.
  EXPECT_EQ(window().text(ctl::CollectHint), "停止采集了");
  // The commit is refused after a stop, so no file exists under html.
  EXPECT_FALSE(std::filesystem::exists(output));
}

// A job that does not toggle keeps its caption while it runs but disables its button. It
// re-enables the button only after the entry returns.
TEST_F(JobWindowTest, NonTogglingJobHoldsItsButtonUntilItEnds) {
  Gate gate;
  open(std::vector<JobSpec>{{.button = ctl::StartImport,
                             .startText = "批量导入",
                             .toggles = false,
                             .entry = [&](JobContext& job) {
                               job.form().setText(ctl::ImportHint, "importing");
                               gate.pass();
                               job.form().setText(ctl::ImportHint, "imported");
                             }}});
  click(ctl::StartImport);
  ASSERT_TRUE(serveUntil([&] { return window().text(ctl::ImportHint) == "importing"; }));
  EXPECT_FALSE(window().enabled(ctl::StartImport));
  EXPECT_EQ(caption(ctl::StartImport), "批量导入");
  gate.open();
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartImport); }));
  QApplication::processEvents();
  EXPECT_TRUE(window().enabled(ctl::StartImport));
  EXPECT_EQ(window().text(ctl::ImportHint), "imported");
}

// A check that returns false stops the start: the credentials message is shown, the caption stays
// "开始" and the entry never runs.
TEST_F(JobWindowTest, FailedPreStartCheckShowsTheMessageAndChangesNothing) {
  open(std::vector<JobSpec>{{.button = ctl::StartRewriteText,
                             .startText = "开始",
                             .toggles = true,
                             .check = [](Form&, const ServiceSettings&) { return false; },
                             .entry = [this](JobContext&) { ++starts_; }}});
  // The closer must exist before the click, because the message box is modal and would otherwise
  // block the test.
  ModalCloser closer;
  click(ctl::StartRewriteText);
  ASSERT_TRUE(serveUntil([&] { return !closer.texts().empty(); }));
  EXPECT_EQ(closer.texts(), std::vector<std::string>{std::string(kCredentialsFailedMessage)});
  EXPECT_EQ(caption(ctl::StartRewriteText), "开始");
  EXPECT_EQ(starts_.load(), 0);
}

// showMessage from the job returns only once the box is closed. The closer answers OK, after which
// the entry sets returned and ends.
TEST_F(JobWindowTest, AJobsMessageBoxBlocksTheJobUntilClosed) {
  std::atomic<bool> returned{false};
  open(std::vector<JobSpec>{{.button = ctl::StartScreen,
                             .startText = "开始",
                             .toggles = true,
                             .entry = [&](JobContext& job) {
                               job.form().showMessage("来自任务");
                               returned = true;
                             }}});
  ModalCloser closer;
  click(ctl::StartScreen);
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartScreen); }));
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(closer.texts(), std::vector<std::string>{"来自任务"});
}

// The general log, written from a job thread through the window.
TEST_F(JobWindowTest, LogAppendsUpTo3000BytesThenStartsOver) {
  open();
  // appendLog is called from a separate thread and goes through the window. The test thread
  // therefore keeps serving events until the thread reports done, and only then joins.
  auto logFromJobThread = [&](const std::string& message) {
    std::atomic<bool> done{false};
    std::thread job([&] {
      appendLog(window(), message);
      done = true;
    });
    const bool ended = serveUntil([&] { return done.load(); });
    job.join();
    ASSERT_TRUE(ended);
  };
  // 749 lines of "甲" + CR LF are 2996 GBK bytes; the box's line breaks count two bytes.
  std::string lines;
  for (int i = 0; i < 749; ++i) lines += "甲\r\n";
  struct Case {
    std::string before;
    bool showLog;
    std::string after;
  };
  // "甲乙" adds 4 GBK bytes, so 2996 + 4 = 3000 bytes, which still appends. The extra "a" makes
  // 3001, so the box is cleared and holds only the new entry with its blank line.
  const Case cases[] = {
      {"", false, ""},                                           // log off: nothing added
      {"old", false, "old"},                                     // log off: old text stays
      {lines + "甲乙", true, lines + "甲乙" + "entry\r\n\r\n"},  // exactly 3000 bytes: appended
      {lines + "甲乙a", true, "entry\r\n\r\n"},                  // 3001 bytes: starts over
  };
  for (const Case& c : cases) {
    // Each case sets both the box's prior text and the ShowLog check before logging.
    window().setText(ctl::LogBox, c.before);
    window().setChecked(ctl::ShowLog, c.showLog);
    logFromJobThread("entry");
    // The byte count in the message identifies the failing case.
    EXPECT_EQ(window().text(ctl::LogBox), c.after) << "log of " << gbkLength(c.before) << " bytes";
  }
}

// Close hides the window and saves the form at once, even with a job blocked on its gate. The
// saved ArticleCount is read back from setsoft.ini under kEditSection.
TEST_F(JobWindowTest, ClosingSavesAndStopsARunningJob) {
  Gate gate;
  open(std::vector<JobSpec>{{.button = ctl::StartGenerate,
                             .startText = "开始生成",
                             .toggles = true,
                             .entry = [&](JobContext& job) {
                               job.form().setText(ctl::GenerateHint, "generating");
                               gate.pass();
                               job.form().setText(ctl::GenerateHint, "late write");
                             }}});
  // Set before closing, so the saved profile can be checked for this value.
  window().setText(ctl::ArticleCount, "3");
  click(ctl::StartGenerate);
  ASSERT_TRUE(serveUntil([&] { return window().text(ctl::GenerateHint) == "generating"; }));
  click(ctl::Close);
  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(readProfileString(runDir() / "data" / "setsoft.ini", kEditSection, ctl::ArticleCount),
            "3");

  // The gate opens before shutdown so the job can leave pass. shutdown is expected to report the
  // job ended within 5000 ms.
  gate.open();
  EXPECT_TRUE(app_->shutdown(std::chrono::milliseconds(5000)));
  // The hint still reads "generating": the job's write after the close never reached the window.
  EXPECT_EQ(window().text(ctl::GenerateHint), "generating");
}

}  // namespace
}  // namespace quillary::testing

namespace quillary::testing {
namespace {

// The program's own jobs are bound to their buttons: screening and conversion of an
// empty library run through the window and end as their protocol says.
TEST_F(JobWindowTest, TheProgramsJobsAreBoundToTheirButtons) {
  // Without specs, open binds the program's own jobs and actions.
  open();
  click(ctl::StartScreen);
  EXPECT_EQ(caption(ctl::StartScreen), "停止");
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::StartScreen); }));
  QApplication::processEvents();
  // Screening toggles, so its natural end keeps the "停止" caption.
  EXPECT_EQ(caption(ctl::StartScreen), "停止");

  click(ctl::ConvertToText);
  ASSERT_TRUE(serveUntil([&] { return finished(ctl::ConvertToText); }));
  QApplication::processEvents();
  // Conversion does not toggle: once it ends, its button is enabled again and shows its original
  // caption.
  EXPECT_TRUE(window().enabled(ctl::ConvertToText));
  EXPECT_EQ(caption(ctl::ConvertToText), "把所有段子转换成txt明文");
}

}  // namespace
}  // namespace quillary::testing
