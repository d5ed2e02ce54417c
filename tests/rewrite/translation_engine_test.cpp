// The rewriting engine against the provider's stand-in: the shared rate limit,
// retries, run-ending failures, whole multi-line texts, long texts and the usage meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/simulated_pacer.hpp"
#include "rewrite/rewrite_panel.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "rewrite/translation_engine.hpp"
#include "rewrite/usage_meter.hpp"
#include "rewrite_fixture.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

using namespace std::chrono_literals;

// One session is shared by all rewriteOnce calls in a test, so a run-ending failure carries over
// to the next text.
class TranslationEngineTest : public RewriteFixture {
 protected:
  RewriteOutcome rewriteOnce(std::string_view text) { return rewriteText(*ctx, session, text); }
  std::vector<std::chrono::milliseconds> backOffs() const {
    // Waits longer than the spacing the limiter gives are back-offs.
    std::vector<std::chrono::milliseconds> out;
    for (const auto& w : pacer.waits()) {
      // 1100ms is the standard-tier spacing; any other length counts as a back-off.
      if (w.duration != 1100ms) out.push_back(w.duration);
    }
    return out;
  }
  RewriteSession session;
};

TEST_F(TranslationEngineTest, TransientFailuresAreRetriedAndTheTextComesBack) {
  const std::string text = "今天天气很好，我们出去玩吧";
  // Error codes, an HTTP 500 and a dropped connection are all expected to be retried.
  for (const char* failure : {"52001", "52002", "54003", "54005", "500", "dropped"}) {
    SCOPED_TRACE(failure);
    fake.clearRequests();
    pacer.clear();
    // Two failures and then two normal hops make the four requests.
    fake.queueFailures({failure, failure});
    const RewriteOutcome outcome = rewriteOnce(text);
    EXPECT_TRUE(outcome.rewritten);
    EXPECT_EQ(outcome.text, "[zh][en]" + text);
    EXPECT_EQ(fake.requestCount(), 4u);
    // Two back-offs, the second longer; 54005 asks for at least 3 s, 54003 for 1 s.
    const auto waits = backOffs();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_GE(waits[1], waits[0]);
    const auto floor = std::string(failure) == "54005"   ? 3000ms
                       : std::string(failure) == "54003" ? 1000ms
                                                         : 1100ms;
    EXPECT_GE(waits[0], floor);
    for (const auto& w : pacer.waits()) EXPECT_EQ(w.kind, WaitKind::RateLimit);
  }
  // Transient failures, even retried ones, leave the session open.
  EXPECT_FALSE(session.ended());
}

TEST_F(TranslationEngineTest, RetriesAreBoundedAndTheFailureIsTold) {
  // Every try of the first hop fails, so the second hop is never sent.
  fake.queueFailures(std::vector<std::string>(kMaxTries, "52002"));
  const RewriteOutcome outcome = rewriteOnce("今天天气很好，我们出去玩吧");
  EXPECT_FALSE(outcome.rewritten);
  EXPECT_EQ(outcome.text, "");
  EXPECT_EQ(fake.requestCount(), static_cast<std::size_t>(kMaxTries));
  ASSERT_TRUE(outcome.failure);
  EXPECT_NE(outcome.failure->message.find("52002：翻译服务系统错误"), std::string::npos);
  EXPECT_NE(form.text(ctl::LogBox).find(outcome.failure->message), std::string::npos);
  EXPECT_FALSE(session.ended());  // the next text is tried again
  EXPECT_TRUE(rewriteOnce("今天天气很好，我们出去玩吧").rewritten);
}

TEST_F(TranslationEngineTest, PermanentFailuresAreNotRetriedAndRunEndingOnesStopTheRun) {
  struct Case {
    const char* code;
    bool endsRun;
  };
  // Codes marked true end the session; the others fail only the current text.
  for (const Case c :
       {Case{"54004", true}, Case{"52003", true}, Case{"54001", true}, Case{"90107", true},
        Case{"58000", false}, Case{"58001", false}, Case{"58002", false}}) {
    SCOPED_TRACE(c.code);
    RewriteSession run;
    fake.clearRequests();
    form.setText(ctl::LogBox, "");
    fake.queueFailures({c.code});
    const RewriteOutcome first = rewriteText(*ctx, run, "今天天气很好，我们出去玩吧");
    ASSERT_TRUE(first.failure);
    EXPECT_EQ(first.failure->code, c.code);
    EXPECT_EQ(fake.requestCount(), 1u);
    EXPECT_EQ(run.ended().has_value(), c.endsRun);
    // The next text: no request at all once the run has ended.
    rewriteText(*ctx, run, "明天也是好天气，一起去吧");
    // An ended run sends nothing for the second text, leaving 1 request; otherwise its two hops
    // make 3.
    EXPECT_EQ(fake.requestCount(), c.endsRun ? 1u : 3u);
    const std::string log = form.text(ctl::LogBox);
    EXPECT_NE(log.find(std::string(c.code) + "："), std::string::npos) << log;
  }
}

TEST_F(TranslationEngineTest, QuotaUsedUpStopsThePanelWithTheReason) {
  fake.setCharacterBudget(kAppId, 30);
  form.setChecked(ctl::TranslatePremium, true);
  form.setText(ctl::StartRewriteText, "停止");
  form.setText(ctl::RewriteText,
               "第一段足够长需要改写一下\r\n第二段足够长需要改写一下\r\n第三段足够长需要改写一下");
  // Premium spacing and the 停止 caption set as a button press leaves them. The refused first hop of
  // paragraph two ends the whole panel run.
  runRewritePanel(*ctx);
  // 12 + 20 characters fit; the second paragraph's first hop is refused.
  EXPECT_EQ(fake.requestCount(), 3u);
  EXPECT_EQ(fake.answeredWith("54004"), 1u);
  EXPECT_EQ(form.text(ctl::RewriteResult), "[zh][en]第一段足够长需要改写一下\r\n");
  const std::string message = failureForErrorCode("54004").message;
  EXPECT_EQ(message.rfind("54004：翻译额度已用完", 0), 0u);
  // Progress shows the bare reason, and the caption is still set back to 开始.
  EXPECT_EQ(form.text(ctl::RewriteProgress), message);
  EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  const std::string log = form.text(ctl::LogBox);
  // First and last positions match only if the message appears once.
  EXPECT_EQ(log.find(message), log.rfind(message));  // told once
}

TEST_F(TranslationEngineTest, MultiLineTextsComeBackWithEveryLine) {
  const std::string joke =
      "老师：你为什么迟到？\r\n学生：因为路上有个牌子。\r\n\r\n老师：什么牌子？\r\n学生：学校慢行"
      "。";
  // Each line is rewritten separately. Its markers appear per line, and the blank line and CRLFs
  // come through untouched.
  const RewriteOutcome outcome = rewriteOnce(joke);
  EXPECT_EQ(outcome.text,
            "[zh][en]老师：你为什么迟到？\r\n[zh][en]学生：因为路上有个牌子。\r\n\r\n[zh][en]"
            "老师：什么牌子？\r\n"
            "[zh][en]学生：学校慢行。");
}

TEST_F(TranslationEngineTest, LongTextIsCutUnderTheCapSentAndJoined) {
  form.setChecked(ctl::TranslatePremium, true);
  std::string text;
  // About 20000 characters of repeated sentences, with a break roughly every 2000 characters, then
  // a 9000-byte line with no sentence end, which must be cut inside.
  while (characterCount(text) < 20000) {
    text += "今天的天气非常好，我们一起去公园散步吧。";
    if (characterCount(text) % 2000 < 20) text += "\r\n";
  }
  const std::string longLine(9000, 'x');  // one "sentence" longer than a request
  text += "\r\n" + longLine;
  const RewriteOutcome outcome = rewriteOnce(text);
  ASSERT_TRUE(outcome.rewritten) << (outcome.failure ? outcome.failure->message : "");
  // Each hop needs at least nine pieces to fit the text under the cap, hence more than 2 × 9
  // requests.
  EXPECT_GT(fake.requestCount(), 2u * 9);
  for (const auto& request : fake.requests())
    EXPECT_LE(request.q.size(), fake::TranslationFake::kMaxQueryBytes);
  EXPECT_EQ(fake.answeredWith("ok"), fake.requestCount());
  std::string unmarked = outcome.text;
  // Removing the fake's markers must give back the input exactly, so cutting and joining neither
  // loses nor adds bytes.
  for (const std::string marker : {"[zh]", "[en]"}) {
    for (std::size_t at; (at = unmarked.find(marker)) != std::string::npos;)
      unmarked.erase(at, marker.size());
  }
  EXPECT_EQ(unmarked, text);
}

TEST_F(TranslationEngineTest, StopDuringABackOffEndsAtOnce) {
  // The back-off wait is where the stop arrives; the pacer reports it as a real one would.
  class StoppingPacer : public RecordingPacer {
   public:
    explicit StoppingPacer(std::stop_source& stop) : stop_(stop) {}
    // Records the wait, then asks for a stop and returns false, reporting the wait as interrupted.
    bool wait(std::chrono::milliseconds duration, WaitKind kind, std::stop_token token) override {
      RecordingPacer::wait(duration, kind, token);
      stop_.request_stop();
      return false;
    }
    std::stop_source& stop_;
  } stopping(stop);
  JobContext job(form, stop.get_token(), stopping, dir.path(), services);
  fake.queueFailures({"52001"});
  // 52001 forces a back-off; the interrupted wait must throw JobStopped at once, with no second
  // request and no further wait.
  EXPECT_THROW(rewriteText(job, session, "今天天气很好，我们出去玩吧"), JobStopped);
  EXPECT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(stopping.waits().size(), 1u);
}

TEST_F(TranslationEngineTest, CharactersSentAreCountedPerMonthBesideTheQuota) {
  form.setText(ctl::MonthlyQuota, "40");
  rewriteOnce("今天天气很好，我们出去玩吧");  // 13 characters, then "[en]" + 13
  const long long used = translatedCharacters(dir.path(), kAppId, currentMonth());
  // 13 for hop one plus "[en]" and 13 for hop two.
  EXPECT_EQ(used, 13 + 17);
  EXPECT_EQ(form.text(ctl::TranslationUsage), usageText(30, 40));
  EXPECT_EQ(usageText(30, 40), "本月已翻译 30 / 40 字符（75%）");
  EXPECT_EQ(form.text(ctl::LogBox).find("额度即将用完"), std::string::npos);
  rewriteOnce("再来");
  EXPECT_EQ(usageText(36, 40), "本月已翻译 36 / 40 字符（90%），额度即将用完");
  EXPECT_NE(form.text(ctl::LogBox).find("额度即将用完"), std::string::npos);
}

// Two jobs (the panel and a generation run) rewrite with the same app id on a clock
// they share; the provider's stand-in limits the account as the standard tier does.
TEST_F(TranslationEngineTest, TwoJobsAtOnceNeverCauseARateLimitAnswer) {
  SimulatedPacer shared(2);
  // The fake reads the pacer's simulated clock, so its rate limit is measured on the same time the
  // jobs wait on.
  fake.setClock([&] { return shared.now(); });
  fake.setRateLimit(kAppId, 1000ms);
  constexpr int kTexts = 6;
  std::vector<std::string> results[2];
  // Each thread builds its own context and session but shares the form and the pacer, so both
  // jobs' requests for the one app id are spaced on one clock.
  const auto job = [&](int which) {
    JobContext jobCtx(form, stop.get_token(), shared, dir.path(), services);
    RewriteSession own;
    for (int i = 0; i < kTexts; ++i) {
      results[which].push_back(
          rewriteText(jobCtx, own,
                      "第" + std::to_string(which) + "个任务的第" + std::to_string(i) + "段文字")
              .text);
    }
    shared.leave();
  };
  std::thread panel(job, 0);
  std::thread generation(job, 1);
  panel.join();
  generation.join();
  EXPECT_EQ(fake.answeredWith("54003"), 0u);
  // 2 jobs × 6 texts × 2 hops = 24 requests, none refused with 54003.
  EXPECT_EQ(fake.requestCount(), 2u * kTexts * 2);
  for (const auto& texts : results) {
    for (const auto& text : texts) EXPECT_EQ(text.rfind("[zh][en]", 0), 0u) << text;
  }
  // Spaced by the tier's interval, whoever sent them: the floor, not twice it.
  EXPECT_EQ(shared.elapsed(), 1100ms * (2 * kTexts * 2 - 1));
}

}  // namespace
}  // namespace quillary::testing
