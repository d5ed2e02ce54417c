// Work that may wait on the network (the credentials test before a job, the
// "测试" button, the picture previews) runs off the window thread: the window keeps
// serving events, the pressed control is disabled meanwhile, the outcome is the
// protocol's, and closing the window neither waits for the work nor lets it touch
// the window afterwards.
#include <QAbstractButton>
#include <QCheckBox>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"
#include "app/worker_task.hpp"
#include "common/gate.hpp"
#include "common/local_server.hpp"
#include "core/job_context.hpp"
#include "gui_fixture.hpp"
#include "rewrite/translator.hpp"

namespace quillary::testing {
namespace {

using namespace std::chrono_literals;

// Acts once, from inside the window's event handling, as soon as `ready` holds: what
// a person does while the work of a click is still under way.
class Meanwhile {
 public:
  Meanwhile(std::function<bool()> ready, std::function<void()> act) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this, ready = std::move(ready), act = std::move(act)] {
                       if (done_ || !ready()) return;
                       done_ = true;
                       act();
                     });
    timer_.start();
  }
  bool done() const { return done_; }

 private:
  QTimer timer_;
  bool done_ = false;
};

class BlockingWorkTest : public GuiTest {
 protected:
  std::string caption(ControlId button) { return window().text(button); }
  // Collects every thread (job or off-thread work) before the window goes.
  void finish(Gate& gate) {
    gate.open();
    EXPECT_TRUE(app_->shutdown(5s));
  }
};

TEST_F(BlockingWorkTest, AWaitingCheckKeepsTheWindowServingAndItsButtonDisabled) {
  for (const bool passes : {true, false}) {
    SCOPED_TRACE(passes ? "the check passes" : "the check fails");
    Gate gate;
    std::atomic<int> checks{0}, starts{0}, otherStarts{0};
    open(std::vector<JobSpec>{
        {.button = ctl::StartRewriteText,
         .startText = "开始",
         .toggles = true,
         .check =
             [&](Form& form, const ServiceSettings&) {
               ++checks;
               form.text(ctl::AppId);  // a form call from the check's thread is served meanwhile
               return gate.pass() && passes;
             },
         .entry = [&](JobContext&) { ++starts; }},
        {.button = ctl::StartScreen,
         .startText = "开始",
         .toggles = true,
         .entry = [&](JobContext&) { ++otherStarts; }}});
    auto* button = find<QAbstractButton>(ctl::StartRewriteText);
    ModalCloser closer;
    Meanwhile meanwhile(
        [&] { return checks.load() == 1; },
        [&] {
          EXPECT_FALSE(button->isEnabled());
          click(ctl::StartRewriteText);  // a second press while the check waits does nothing
          click(ctl::StartScreen);       // another job's button works
          EXPECT_EQ(caption(ctl::StartScreen), "停止");
          EXPECT_TRUE(serveUntil([&] { return otherStarts.load() == 1; }));
          EXPECT_EQ(caption(ctl::StartRewriteText), "开始");
          EXPECT_TRUE(closer.texts().empty());
          gate.open();
        });
    click(ctl::StartRewriteText);  // returns once the check has ended

    EXPECT_TRUE(meanwhile.done()) << "the window served no events while the check waited";
    EXPECT_EQ(checks.load(), 1);
    EXPECT_TRUE(button->isEnabled());
    if (passes) {
      EXPECT_EQ(caption(ctl::StartRewriteText), "停止");
      EXPECT_TRUE(serveUntil([&] { return starts.load() == 1; }));
      EXPECT_TRUE(closer.texts().empty());
    } else {
      EXPECT_EQ(caption(ctl::StartRewriteText), "开始");
      EXPECT_EQ(closer.texts(), std::vector<std::string>{std::string(kCredentialsFailedMessage)});
      EXPECT_EQ(starts.load(), 0);
    }
    finish(gate);
  }
}

// Generation checks on every press: a check that fails before a stop keeps the run
// going, also when it ran off the window thread.
TEST_F(BlockingWorkTest, GenerationChecksOnEveryPressAndAFailedCheckKeepsTheRun) {
  Gate runGate;
  std::atomic<bool> verdict{true};
  std::atomic<int> checks{0};
  open(std::vector<JobSpec>{{.button = ctl::StartGenerate,
                             .startText = "开始生成",
                             .toggles = true,
                             .check =
                                 [&](Form&, const ServiceSettings&) {
                                   ++checks;
                                   return verdict.load();
                                 },
                             .checkOnEveryPress = true,
                             .entry =
                                 [&](JobContext& job) {
                                   runGate.pass();
                                   job.checkStop();
                                 }}});
  ModalCloser closer;
  click(ctl::StartGenerate);
  EXPECT_EQ(caption(ctl::StartGenerate), "停止");
  verdict = false;
  click(ctl::StartGenerate);
  EXPECT_EQ(checks.load(), 2);
  EXPECT_EQ(caption(ctl::StartGenerate), "停止");
  EXPECT_EQ(closer.texts(), std::vector<std::string>{std::string(kCredentialsFailedMessage)});
  auto run = app_->jobs().task(ctl::StartGenerate)->currentRun();
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(run->finished()) << "a failed check must not stop the run";
  verdict = true;
  click(ctl::StartGenerate);
  EXPECT_EQ(caption(ctl::StartGenerate), "开始生成");
  finish(runGate);
}

TEST_F(BlockingWorkTest, ClosingDuringACheckDoesNotWaitAndTheCheckTouchesNothingAfter) {
  Gate gate;
  std::atomic<int> checks{0}, starts{0};
  std::atomic<bool> lateCallRefused{false};
  open(std::vector<JobSpec>{{.button = ctl::StartRewriteText,
                             .startText = "开始",
                             .toggles = true,
                             .check =
                                 [&](Form& form, const ServiceSettings&) {
                                   ++checks;
                                   gate.pass();
                                   try {
                                     form.setText(ctl::RewriteProgress, "late");
                                   } catch (const JobStopped&) {
                                     lateCallRefused = true;
                                     throw;
                                   }
                                   return true;
                                 },
                             .entry = [&](JobContext&) { ++starts; }}});
  ModalCloser closer;
  Meanwhile meanwhile([&] { return checks.load() == 1; }, [&] { click(ctl::Close); });
  click(ctl::StartRewriteText);  // returns although the check still waits

  EXPECT_TRUE(meanwhile.done());
  EXPECT_FALSE(gate.isOpen()) << "closing waited for the check";
  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(caption(ctl::StartRewriteText), "开始");
  EXPECT_EQ(starts.load(), 0);
  EXPECT_TRUE(closer.texts().empty());
  // Closing waits for the check within its bounded moment, like for a job.
  EXPECT_FALSE(app_->shutdown(20ms));
  finish(gate);
  EXPECT_TRUE(lateCallRefused.load());
  EXPECT_NE(window().text(ctl::RewriteProgress), "late");
  EXPECT_EQ(starts.load(), 0);
}

TEST_F(BlockingWorkTest, APreviewRunsOffTheWindowThreadAndOpensItsAddressOnIt) {
  Gate gate;
  std::atomic<int> presses{0};
  const std::string url = "http://127.0.0.1:9/wlmn/1.gif";
  open(std::nullopt, std::vector<ButtonActionSpec>{{ctl::PreviewJokePicture,
                                                    [&](Form& form, const AppEnvironment& env) {
                                                      ++presses;
                                                      gate.pass();
                                                      env.openUrl(url);
                                                      form.showMessage("预览");
                                                    },
                                                    true}});
  auto* label = find<QWidget>(ctl::PreviewJokePicture);
  auto* showLog = find<QCheckBox>(ctl::ShowLog);
  const bool logWasShown = showLog->isChecked();
  ModalCloser closer;
  Meanwhile meanwhile([&] { return presses.load() == 1; },
                      [&] {
                        EXPECT_FALSE(label->isEnabled());
                        pressLabel(ctl::PreviewJokePicture);  // ignored while the preview works
                        click(ctl::ShowLog);                  // the rest of the window answers
                        EXPECT_NE(showLog->isChecked(), logWasShown);
                        EXPECT_TRUE(openedUrls_.empty());
                        gate.open();
                      });
  pressLabel(ctl::PreviewJokePicture);

  EXPECT_TRUE(meanwhile.done());
  EXPECT_EQ(presses.load(), 1);
  EXPECT_TRUE(label->isEnabled());
  EXPECT_EQ(openedUrls_, std::vector<std::string>{url});
  EXPECT_EQ(closer.texts(), std::vector<std::string>{"预览"});
  finish(gate);
}

// The program's own credentials test against a translation service that answers only
// when the test lets it: "测试" and the rewriting page's "开始" both wait for it off
// the window thread and show their messages when it answers with an error.
TEST_F(BlockingWorkTest, TheProgramsCredentialsTestWaitsForTheServiceOffTheWindowThread) {
  Gate gate;
  std::atomic<int> requests{0};
  LocalServer service;
  service.server().Get(
      std::string(kTranslatePath), [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        gate.pass();
        res.set_content(R"({"error_code":"52003","error_msg":"UNAUTHORIZED USER"})",
                        "application/json");
      });
  service.start();
  ServiceSettings services;
  services.translateEndpoint = service.baseUrl();
  ASSERT_TRUE(saveServiceSettings(settingsFilePath(runDir()), services));

  struct Case {
    ControlId button;
    std::string message;
  };
  const Case cases[] = {
      {ctl::TestCredentials, "app id或密钥配置错误"},
      {ctl::StartRewriteText, std::string(kCredentialsFailedMessage)},
  };
  open();
  window().setText(ctl::AppId, "wrong-id");
  window().setText(ctl::SecretKey, "wrong-key");
  int expectedRequests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button));
    ++expectedRequests;
    const std::string captionBefore = caption(c.button);
    auto* button = find<QAbstractButton>(c.button);
    ModalCloser closer;
    Meanwhile meanwhile([&] { return requests.load() == expectedRequests; },
                        [&] {
                          EXPECT_FALSE(button->isEnabled());
                          EXPECT_TRUE(closer.texts().empty());
                          gate.open();
                        });
    click(c.button);
    ASSERT_TRUE(serveUntil([&] { return !closer.texts().empty(); }));
    EXPECT_TRUE(meanwhile.done());
    EXPECT_EQ(closer.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(closer.icons(), std::vector<QMessageBox::Icon>{QMessageBox::NoIcon});
    EXPECT_EQ(closer.buttons(), std::vector<QMessageBox::StandardButtons>{QMessageBox::Ok});
    EXPECT_EQ(caption(c.button), captionBefore);
    EXPECT_TRUE(button->isEnabled());
    gate.close();  // the answer has gone out: the next request waits again
  }
  EXPECT_EQ(requests.load(), expectedRequests);
  finish(gate);
}

}  // namespace
}  // namespace quillary::testing
