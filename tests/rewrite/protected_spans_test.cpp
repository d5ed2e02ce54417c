// Spans the round trip must not touch, found, hidden and put back; and the rewriter
// against a provider that garbles every digit and Latin letter it is given.
#include "rewrite/protected_spans.hpp"

#include <gtest/gtest.h>

#include "rewrite/round_trip_rewriter.hpp"
#include "rewrite_fixture.hpp"

namespace quillary::testing {
namespace {

TEST(ProtectedSpans, FindsEveryKindOfSpan) {
  struct Case {
    std::string text;
    std::vector<std::string> spans;
  };
  const std::vector<Case> cases = {
      {"涨了3.5%，花了1,299元，重2.5 kg", {"3.5%", "1,299元", "2.5 kg"}},
      {"2024年3月8日12:30开会", {"2024年", "3月", "8日", "12:30"}},
      {"买了iPhone 15 Pro和5G手机", {"iPhone 15 Pro", "5G"}},
      {"详见https://example.com/a?b=1。", {"https://example.com/a?b=1"}},
      {"写信到help.desk@example.com.cn吧", {"help.desk@example.com.cn"}},
      {"<p class=\"x\">你好&nbsp;世界&#39;</p>", {"<p class=\"x\">", "&nbsp;", "&#39;", "</p>"}},
      {"王小明在华为上班", {"王小明", "华为"}},  // the user's words
      {"纯中文的一句话", {}},
  };
  const std::vector<std::string> words = keepWordList("华为\r\n  王小明 \r\n\r\n");
  for (const Case& c : cases) {
    const ProtectedText p = protectSpans(c.text, words);
    EXPECT_EQ(p.spans, c.spans) << c.text;
    EXPECT_EQ(restoreSpans(p.text, p.spans), c.text) << p.text;
  }
}

TEST(ProtectedSpans, RestoreNeedsEveryPlaceholderExactlyOnce) {
  const ProtectedText p = protectSpans("共231人，占7%", {});
  ASSERT_EQ(p.spans, (std::vector<std::string>{"231人", "7%"}));
  EXPECT_EQ(restoreSpans("一共 ZQXAQ ，占 ZQXBQ", p.spans),
            "一共231人，占7%");                                          // spaces beside Chinese go
  EXPECT_EQ(restoreSpans("一共239人，占ZQXBQ", p.spans), std::nullopt);  // a number that changed
  EXPECT_EQ(restoreSpans("ZQXAQ ZQXAQ ZQXBQ", p.spans), std::nullopt);
  EXPECT_EQ(placeholderFor(26), "ZQXBAQ");
}

// The provider's stand-in answers as a careless engine would: every digit becomes
// 9 and Latin letters are upper-cased. Protected spans never reach it.
class ProtectedRewriteTest : public RewriteFixture {
 protected:
  void garbleAnswers(bool dropPlaceholders) {
    fake.setResponder([dropPlaceholders](
                          const fake::TranslationFake::Request& r) -> std::optional<std::string> {
      std::string dst = fake::TranslationFake::translate(r.q, r.to);
      for (char& c : dst) {
        if (c >= '0' && c <= '9') c = '9';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (dropPlaceholders) {
        for (std::size_t at; (at = dst.find("ZQXAQ")) != std::string::npos;) dst.erase(at, 5);
      }
      return "{\"trans_result\":[{\"src\":\"x\",\"dst\":" + fake::TranslationFake::jsonString(dst) +
             "}]}";
    });
  }
};

TEST_F(ProtectedRewriteTest, NumbersAndProtectedSpansSurviveTheRoundTrip) {
  garbleAnswers(false);
  form.setText(ctl::KeepWords, "小明");
  const std::string text = "小明花了231元买了iPhone 15，详见https://example.com/p1 或写信a1@b.cn。";
  const std::string result = rewrite(*ctx, text);
  for (const char* span : {"小明", "231元", "iPhone 15", "https://example.com/p1", "a1@b.cn"}) {
    EXPECT_NE(result.find(span), std::string::npos) << span << " in " << result;
  }
  EXPECT_EQ(result.find('9'), std::string::npos) << result;
}

TEST_F(ProtectedRewriteTest, ASpanLostOnBothChainsKeepsTheOriginalAndSaysWhy) {
  garbleAnswers(true);
  const std::string text = "今天花了231元，真划算";
  RewriteSession session;
  const RewriteOutcome outcome = rewriteText(*ctx, session, text);
  EXPECT_EQ(outcome.text, text);
  EXPECT_FALSE(outcome.rewritten);
  EXPECT_EQ(fake.requestCount(), 2u + 3u);  // one chain, then the other
  const auto requests = fake.requests();
  EXPECT_EQ(requests[3].to, "jp");
  EXPECT_NE(form.text(ctl::LogBox).find("保留原文"), std::string::npos);
}

TEST_F(ProtectedRewriteTest, ARewriteBelowTheMinimumDegreeTriesTheOtherChainOnce) {
  form.setText(ctl::MinRewriteDegree, "90");
  RewriteSession session;
  const RewriteOutcome outcome = rewriteText(*ctx, session, "今天天气很好，我们出去玩吧");
  EXPECT_TRUE(outcome.rewritten);
  EXPECT_EQ(fake.requestCount(), 2u + 3u);
  // The other chain changed more (one marker more), so its text is taken.
  EXPECT_EQ(outcome.text, "[zh][jp][en]今天天气很好，我们出去玩吧");
  EXPECT_NE(form.text(ctl::LogBox).find("低于最低改写度 90%"), std::string::npos);
}

}  // namespace
}  // namespace quillary::testing
