#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "support/file_util.hpp"

namespace quillary {
namespace {

using std::chrono::milliseconds;

TEST(Pacer, SleepingPacerReturnsAtOnceOnAStop) {
  SleepingPacer pacer;
  std::stop_source stop;
  stop.request_stop();
  // An hour's wait that the stop cuts short; the test would hang otherwise.
  EXPECT_FALSE(pacer.wait(std::chrono::hours(1), WaitKind::Pace, stop.get_token()));

  std::stop_source later;
  std::jthread stopper([&] { later.request_stop(); });
  EXPECT_FALSE(pacer.wait(std::chrono::hours(1), WaitKind::RateLimit, later.get_token()));
}

class JobContextTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  MemoryForm form;
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx{form, stop.get_token(), pacer, dir.path(), ServiceSettings{}};
};

TEST_F(JobContextTest, WaitForGoesThroughThePacerWithItsKind) {
  ctx.waitFor(std::chrono::seconds(2));
  ctx.waitFor(milliseconds(-5));  // no pause at all
  ctx.waitForRateLimit(milliseconds(1000));
  const auto waits = pacer.waits();
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[0].duration, milliseconds(2000));
  EXPECT_EQ(waits[0].kind, WaitKind::Pace);
  EXPECT_EQ(waits[1].duration, milliseconds(0));
  EXPECT_EQ(waits[2].kind, WaitKind::RateLimit);
}

TEST_F(JobContextTest, AfterAStopEveryStepThrowsAndNothingLands) {
  ctx.form().setText(ctl::GenerateHint, "before");
  EXPECT_TRUE(ctx.commitFile(dir / "a.txt", "A"));
  stop.request_stop();

  EXPECT_THROW(ctx.form().setText(ctl::GenerateHint, "after"), JobStopped);
  EXPECT_THROW(ctx.form().appendText(ctl::LogBox, "x"), JobStopped);
  EXPECT_THROW(ctx.form().text(ctl::ArticleCount), JobStopped);
  EXPECT_THROW(ctx.form().setChecked(ctl::Rewrite, true), JobStopped);
  EXPECT_THROW(ctx.form().setEnabled(ctl::StartImport, false), JobStopped);
  EXPECT_THROW(ctx.form().showMessage("m"), JobStopped);
  EXPECT_THROW(ctx.waitFor(milliseconds(1)), JobStopped);
  EXPECT_THROW(ctx.commitFile(dir / "b.txt", "B").ignoreFailure(), JobStopped);
  EXPECT_THROW(ctx.checkStop(), JobStopped);
  EXPECT_TRUE(ctx.httpOptions().shouldAbort());

  EXPECT_EQ(form.text(ctl::GenerateHint), "before");
  EXPECT_TRUE(form.text(ctl::LogBox).empty());
  EXPECT_FALSE(form.checked(ctl::Rewrite));
  EXPECT_TRUE(form.messages().empty());
  EXPECT_EQ(readFileBytes(dir / "a.txt"), "A");
  // Neither the file nor its staged copy is left behind.
  EXPECT_EQ(listFiles(dir.path(), "*").size(), 1u);
  EXPECT_TRUE(pacer.waits().empty());
}

TEST_F(JobContextTest, CommitReplacesAWholeFileOrSaysWhyNot) {
  EXPECT_TRUE(ctx.commitFile(dir / "a.txt", "first"));
  EXPECT_TRUE(ctx.commitFile(dir / "a.txt", "second"));
  EXPECT_EQ(readFileBytes(dir / "a.txt"), "second");
  const Status missing = ctx.commitFile(dir / "missing-folder" / "a.txt", "x");
  EXPECT_EQ(missing.error(), pathToUtf8(dir / "missing-folder" / "a.txt") + "：文件或文件夹不存在");
  // A folder standing where the file must go: the staged copy is not left behind.
  std::filesystem::create_directories(dir / "taken.txt" / "inside");
  const Status taken = ctx.commitFile(dir / "taken.txt", "x");
  EXPECT_FALSE(taken);
  EXPECT_NE(taken.error().find(pathToUtf8(dir / "taken.txt")), std::string::npos) << taken.error();
  EXPECT_EQ(listFiles(dir.path(), "*").size(), 1u);

  EXPECT_TRUE(ctx.commitRemoval(dir / "a.txt"));
  EXPECT_TRUE(ctx.commitRemoval(dir / "a.txt"));  // already gone counts as deleted
  EXPECT_FALSE(ctx.commitRemoval(dir / "taken.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.txt"));
}

// The commit step and the stop request are serialised: a step either lands
// before the stop or does not run at all.
TEST_F(JobContextTest, CommitStepNeverRunsAfterTheStop) {
  int landed = 0;
  EXPECT_TRUE(ctx.commit([&] {
    ++landed;
    return Status{};
  }));
  const Status failed = ctx.commit([] { return Status::failure("why"); });
  EXPECT_EQ(failed.error(), "why");
  form.runSerialized([&] { stop.request_stop(); });
  EXPECT_THROW(ctx.commit([&] {
                    ++landed;
                    return Status{};
                  })
                   .ignoreFailure(),
               JobStopped);
  EXPECT_THROW(ctx.commitRemoval(dir / "none").ignoreFailure(), JobStopped);
  EXPECT_EQ(landed, 1);
}

// A form that runs no more steps (the window that served it is gone) ends the job
// like a stop: no call reads as answered, no commit as done, nothing lands.
TEST(JobForm, AStepTheFormDoesNotRunCountsAsAStop) {
  struct GoneForm : MemoryForm {
    void runSerialized(const std::function<void()>&) override {}
  };
  testing::TempDir dir;
  GoneForm form;
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx{form, stop.get_token(), pacer, dir.path(), ServiceSettings{}};
  EXPECT_THROW(ctx.form().text(ctl::ArticleCount), JobStopped);
  EXPECT_THROW(ctx.form().setText(ctl::GenerateHint, "x"), JobStopped);
  EXPECT_THROW(ctx.commitFile(dir / "a.txt", "A").ignoreFailure(), JobStopped);
  EXPECT_THROW(ctx.commitRemoval(dir / "a.txt").ignoreFailure(), JobStopped);
  EXPECT_TRUE(listFiles(dir.path(), "*").empty());
}

// A job writing as fast as it can while the stop is requested inside the form's
// serialisation: no write may land after that step.
TEST(JobForm, NoWriteLandsAfterTheSerialisedStop) {
  MemoryForm form;
  std::atomic<int> writes{0};
  form.setObserver([&](ControlId id, std::string_view, bool) {
    if (id == ctl::GenerateHint) ++writes;
  });
  std::atomic<bool> started{false};
  std::jthread job([&](std::stop_token token) {
    JobForm guarded(form, token);
    try {
      for (int i = 0;; ++i) {
        guarded.setText(ctl::GenerateHint, std::to_string(i));
        started = true;
      }
    } catch (const JobStopped&) {
    }
  });
  while (!started) std::this_thread::yield();
  int atStop = 0;
  form.runSerialized([&] {
    job.request_stop();
    atStop = writes;
  });
  job.join();
  EXPECT_EQ(writes, atStop);
}

}  // namespace
}  // namespace quillary
