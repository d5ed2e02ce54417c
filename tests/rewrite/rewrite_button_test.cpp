// The rewriting page's start button driven through the window's job table, as a
// click does: the credentials test first, then the job on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/jobs.hpp"
#include "app/worker_task.hpp"
#include "rewrite_fixture.hpp"

namespace quillary::testing {
namespace {

class RewriteButtonTest : public RewriteFixture {
 protected:
  void SetUp() override {
    RewriteFixture::SetUp();
    form.setChecked(ctl::TranslatePremium, true);
    form.setText(ctl::RewriteText, "一段足够长的文字需要改写\r\n短句");
    board = std::make_unique<JobBoard>(
        // The fixture's form and pacer outlive the runs: TearDown waits for them.
        jobTable(),
        JobEnvironment{.form = std::shared_ptr<Form>(std::shared_ptr<Form>(), &form),
                       .pacer = std::shared_ptr<Pacer>(std::shared_ptr<Pacer>(), &pacer),
                       .runDir = dir.path(),
                       .services = [this] { return services; }});
  }
  void TearDown() override { board->shutdown(std::chrono::seconds(10)); }

  bool finishes() {
    auto run = board->task(ctl::StartRewriteText)->currentRun();
    return run && run->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }

  std::unique_ptr<JobBoard> board;
};

TEST_F(RewriteButtonTest, WrongCredentialsShowTheMessageAndStartNothing) {
  form.setText(ctl::SecretKey, "wrong");
  ASSERT_TRUE(board->press(ctl::StartRewriteText));
  EXPECT_EQ(form.messages(), std::vector<std::string>{std::string(kCredentialsFailedMessage)});
  EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  EXPECT_EQ(board->task(ctl::StartRewriteText)->currentRun(), nullptr);
  EXPECT_EQ(fake.requestCount(), 1u);  // the credentials test alone
  EXPECT_EQ(form.text(ctl::RewriteResult), "伪原创的结果");
}

TEST_F(RewriteButtonTest, RightCredentialsRunTheJobAndSetTheCaptionBack) {
  ASSERT_TRUE(board->press(ctl::StartRewriteText));
  EXPECT_TRUE(form.messages().empty());
  ASSERT_TRUE(finishes());
  EXPECT_EQ(form.text(ctl::RewriteResult), "[zh][en]一段足够长的文字需要改写\r\n短句\r\n");
  EXPECT_EQ(form.text(ctl::RewriteProgress), "处理完成，请检查");
  EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  EXPECT_EQ(fake.requestCount(), 3u);  // the check, then two hops
}

TEST_F(RewriteButtonTest, PressWhileRunningStopsTheJobAndWritesNothingMore) {
  std::mutex mutex;
  std::condition_variable cv;
  bool pressed = false;
  // Hold the first hop until the stop press has happened.
  fake.setObserver([&](const auto&) {
    if (fake.requestCount() != 2) return;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return pressed; });
  });
  ASSERT_TRUE(board->press(ctl::StartRewriteText));
  while (fake.requestCount() < 2) std::this_thread::yield();
  ASSERT_TRUE(board->press(ctl::StartRewriteText));
  {
    std::lock_guard lock(mutex);
    pressed = true;
  }
  cv.notify_all();
  ASSERT_TRUE(finishes());
  EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  EXPECT_EQ(form.text(ctl::RewriteResult), "");
  EXPECT_EQ(form.text(ctl::RewriteProgress), "开始处理数据，请稍后");
  EXPECT_EQ(fake.requestCount(), 2u);
}

}  // namespace
}  // namespace quillary::testing
