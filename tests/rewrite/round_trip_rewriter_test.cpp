/*
 * Tests rewrite and checkCredentials from the round-trip rewriter against the translation fake.
 * rewrite passes the text through a chain of hops, each sending the previous answer onward. The
 * fake prefixes each answer with a language marker, so the chain shows in the result. Tests check
 * each request's text and languages, the pacer's waits and the log box. They also cover wrong
 * keys, a tier change part way through, where credentials are read, stops and isolation from
 * another form's check.
 */
#include "rewrite/round_trip_rewriter.hpp"

#include <gtest/gtest.h>

#include "rewrite/rewrite_degree.hpp"
#include "rewrite_fixture.hpp"

namespace quillary::testing {
namespace {

using namespace std::chrono_literals;

class RoundTripRewriterTest : public RewriteFixture {};

TEST_F(RoundTripRewriterTest, ChainsSendEachHopTheOutputOfThePreviousOne) {
  struct Hop {
    std::string q, from, to;
  };
  struct Case {
    ControlId chain;
    std::string result;
    std::vector<Hop> hops;
    std::vector<std::chrono::milliseconds> pauses;  // spacing from the request before
  };
  const std::string text = "今天天气很好，我们出去玩吧";
  // Only the first hop uses auto as its source; later hops name the previous target. The
  // English-Japanese case pauses before all three hops because its first hop follows the English
  // case's last request for the same app id, which pacer.clear does not forget.
  const std::vector<Case> cases = {
      {ctl::ChainEnglish,
       "[zh][en]" + text,
       {{text, "auto", "en"}, {"[en]" + text, "auto", "zh"}},
       {1100ms}},
      {ctl::ChainEnglishJapanese,
       "[zh][jp][en]" + text,
       {{text, "auto", "en"}, {"[en]" + text, "en", "jp"}, {"[jp][en]" + text, "jp", "zh"}},
       {1100ms, 1100ms, 1100ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chain));
    fake.clearRequests();
    pacer.clear();
    form.setText(ctl::LogBox, "");
    form.setChecked(c.chain, true);

    EXPECT_EQ(rewrite(*ctx, text), c.result);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), c.hops.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].q, c.hops[i].q) << "hop " << i + 1;
      EXPECT_EQ(requests[i].from, c.hops[i].from) << "hop " << i + 1;
      EXPECT_EQ(requests[i].to, c.hops[i].to) << "hop " << i + 1;
    }
    EXPECT_EQ(pauses(), c.pauses);
    // Log layout: original, processed text, then the degree label, each followed by a blank line.
    EXPECT_EQ(form.text(ctl::LogBox), "原文：" + text + "\r\n\r\n处理后：" + c.result + "\r\n\r\n" +
                                          rewriteDegreeText(rewriteDegree(text, c.result)) +
                                          "\r\n\r\n");
  }
}

// A wrong key fails every request the same way: the first answer ends the rewrite,
// and the log says what it means instead of showing an empty result only.
TEST_F(RoundTripRewriterTest, WrongKeyStopsAtTheFirstAnswerAndSaysWhy) {
  form.setText(ctl::SecretKey, "not_the_key");
  for (ControlId chain : {ctl::ChainEnglish, ctl::ChainEnglishJapanese}) {
    SCOPED_TRACE(std::string(chain));
    fake.clearRequests();
    form.setText(ctl::LogBox, "");
    form.setChecked(chain, true);
    // Both chains end after the first refused hop with an empty result, and the log places the
    // failure's message between the original and the empty processed line.
    EXPECT_EQ(rewrite(*ctx, "一段需要改写的文字"), "");
    EXPECT_EQ(fake.requestCount(), 1u);
    EXPECT_EQ(form.text(ctl::LogBox), "原文：一段需要改写的文字\r\n\r\n" +
                                          failureForErrorCode("54001").message +
                                          "\r\n\r\n处理后：\r\n\r\n");
  }
  // A failed rewrite reports only to the log, never to a message box.
  EXPECT_EQ(form.messages().size(), 0u);
}

TEST_F(RoundTripRewriterTest, TierChangeDuringARewriteAppliesFromTheNextHop) {
  form.setChecked(ctl::ChainEnglishJapanese, true);
  fake.setObserver([this](const auto&) {
    // Premium is switched on while the first hop runs. Both later hops then pause 110ms, the
    // premium spacing, instead of 1100ms.
    if (fake.requestCount() == 1) form.setChecked(ctl::TranslatePremium, true);
  });
  EXPECT_EQ(rewrite(*ctx, "换个说法"), "[zh][jp][en]换个说法");
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{110ms, 110ms}));
}

TEST_F(RoundTripRewriterTest, CredentialsAreTakenFromTheFormOnEveryRewrite) {
  EXPECT_NE(rewrite(*ctx, "第一次"), "");
  form.setText(ctl::SecretKey, "changed");
  // The key is read from the form at each call, so the same context fails once the key changes.
  EXPECT_EQ(rewrite(*ctx, "第二次"), "");
}

// One request each, spaced only from the app id's previous request; no log.
TEST_F(RoundTripRewriterTest, CheckCredentialsSendsOneRequestWithoutLog) {
  struct Case {
    const char* what;
    const char* appid;
    const char* key;
    bool endpointUp;
    bool expected;
    std::size_t requests;
  };
  const Case cases[] = {
      {"right pair", kAppId, kKey, true, true, 1},
      {"wrong key", kAppId, "wrong", true, false, 1},
      {"unknown appid", "123", kKey, true, false, 1},
      {"service unreachable", kAppId, kKey, false, false, 0},
  };
  for (const Case& c : cases) {
    fake.clearRequests();
    form.setText(ctl::AppId, c.appid);
    form.setText(ctl::SecretKey, c.key);
    ServiceSettings s = services;
    // No service listens here, so no request reaches the fake and the check returns false.
    if (!c.endpointUp) s.translateEndpoint = "http://127.0.0.1:1";
    EXPECT_EQ(checkCredentials(form, s, pacer), c.expected) << c.what;
    EXPECT_EQ(fake.requestCount(), c.requests) << c.what;
    if (c.requests == 1) {
      // The check translates 你好 into English.
      EXPECT_EQ(fake.requests()[0].q, "你好");
      EXPECT_EQ(fake.requests()[0].to, "en");
    }
  }
  // kAppId, kAppId, "123", kAppId: the second and the fourth wait for their slot.
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{1100ms, 1100ms}));
  EXPECT_EQ(form.text(ctl::LogBox), "");
}

TEST_F(RoundTripRewriterTest, StopDuringARequestDiscardsItsAnswer) {
  // The stop arrives while the first request is in flight. Its answer is dropped, JobStopped is
  // thrown, and the log holds only the original.
  fake.setObserver([this](const auto&) { stop.request_stop(); });
  EXPECT_THROW(rewrite(*ctx, "停下来"), JobStopped);
  EXPECT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(form.text(ctl::LogBox), "原文：停下来\r\n\r\n");
}

// Credentials belong to the form that holds them: another window's (or run's)
// check with a wrong key, between two hops of a rewrite, does not sign this
// rewrite's next hop.
TEST_F(RoundTripRewriterTest, AnotherFormsCredentialsNeverSignThisRewrite) {
  class CheckBetweenHops : public Pacer {
   public:
    explicit CheckBetweenHops(std::function<void()> between) : between_(std::move(between)) {}
    // Counts waits and runs the other form's check on the second one; returning true ends each
    // wait at once.
    bool wait(std::chrono::milliseconds, WaitKind, std::stop_token) override {
      if (++waits_ == 2) between_();
      return true;
    }

   private:
    std::function<void()> between_;
    int waits_ = 0;
  };
  MemoryForm other;
  other.setText(ctl::AppId, kAppId);
  other.setText(ctl::SecretKey, "another_users_key");
  CheckBetweenHops pacer([&] { EXPECT_FALSE(checkCredentials(other, services)); });
  JobContext job(form, stop.get_token(), pacer, dir.path(), services);
  form.setChecked(ctl::ChainEnglish, true);
  EXPECT_EQ(rewrite(job, "你好世界"), "[zh][en]你好世界");
}

}  // namespace
}  // namespace quillary::testing
