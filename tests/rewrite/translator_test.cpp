/*
 * Checks the translation client against fixed expectations and a local fake provider: the request
 * signature, the URL it builds in its two encoding variants, and what send, translateOut and
 * translateHome return for good replies, malformed replies, provider error codes, transport
 * failures, embedded NULs and empty text. The TranslatorService fixture points each Translator at
 * the fake's base URL. Tests read back what the fake received through requests() and
 * requestCount(), or script its replies with setResponder and queueFailures.
 */
#include "rewrite/translator.hpp"

#include <gtest/gtest.h>

#include "rewrite_fixture.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

TEST(TranslationSignature, MatchesTheProvidersPublishedExample) {
  // A fixed signature for these four inputs, so any change in how appid, text, salt and key are
  // combined or hashed breaks this check.
  EXPECT_EQ(translationSignature("2015063000000001", "apple", "1435660288", "12345678"),
            "f89f9594663708c1605f3d736d01d2d4");
}

TEST(TranslatorUrl, EncodesTheTextPerVariantAndKeepsKeyOrderAndTail) {
  const Translator translator("http://127.0.0.1:1/",
                              {"2015063000000001", "12345678"});  // a trailing slash is not doubled
  const std::string text = "a b&c=d+e%f 你好";
  // The expected signature is the MD5 hex of appid, raw text, salt and key in that order, which
  // pins both the order and that the unencoded text is what gets signed.
  const std::string sign =
      md5Hex("2015063000000001" + text + std::string(kTranslationSalt) + "12345678");
  const std::string base = "http://127.0.0.1:1/api/trans/vip/translate?q=";
  const std::string tail = "&appid=2015063000000001&salt=" + std::string(kTranslationSalt) +
                           "&sign=" + sign + "&action=0&tts=1&dict=1";
  // With the last argument true, spaces become '+', the characters '&', '=', '+' and '%' are
  // percent-encoded, and the Chinese characters appear as their UTF-8 bytes; from, to and the
  // fixed tail follow q in that order.
  EXPECT_EQ(translator.requestUrl(text, "auto", "en", true),
            base + "a+b%26c%3Dd%2Be%25f+%E4%BD%A0%E5%A5%BD" + "&from=auto&to=en" + tail);
  // With false, letters are percent-encoded too while the space still becomes '+'. The tail and
  // its signature are identical because the signature is taken over the unencoded text.
  EXPECT_EQ(translator.requestUrl(text, "jp", "zh", false),
            base + "%61+%62%26%63%3D%64%2B%65%25%66+%E4%BD%A0%E5%A5%BD" + "&from=jp&to=zh" + tail);
  EXPECT_EQ(kTranslationSalt.size(), 4u);
}

TEST(TranslatorUrl, AppIdCannotAddQueryParameters) {
  const std::string url =
      Translator("http://h", {"123&to=fr", "k"}).requestUrl("x", "auto", "en", true);
  // An '&' or '=' in the appid is percent-encoded like the text, so it stays inside the appid
  // value instead of adding a 'to' parameter.
  EXPECT_NE(url.find("&appid=123%26to%3Dfr&salt="), std::string::npos) << url;
}

class TranslatorService : public RewriteFixture {
 protected:
  // Each call builds a fresh Translator on the fake's address with the fixture's credentials, so
  // nothing carries over between calls.
  Translator translator() const { return Translator(fake.baseUrl(), {kAppId, kKey}); }
};

TEST_F(TranslatorService, TextWithQueryCharactersArrivesIntactInBothVariants) {
  const std::string text = "a b&c=d+e%f 你好，世界";
  // The fake checks the signature over the decoded text: an answer proves it was
  // computed over the UTF-8 bytes and that q survived the encoding.
  EXPECT_EQ(translator().translateOut(text), "[en]" + text);
  EXPECT_EQ(translator().translateHome(text), "[zh]" + text);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) EXPECT_EQ(r.q, text);
  EXPECT_EQ(requests[0].from, "auto");
  EXPECT_EQ(requests[0].to, "en");
  EXPECT_EQ(requests[1].from, "auto");
  EXPECT_EQ(requests[1].to, "zh");
  // The second request, made by translateHome, uses the letter-escaping variant: its raw query
  // starts with the escaped 'a' and 'b'.
  EXPECT_EQ(requests[1].rawQuery.rfind("q=%61+%62%26", 0), 0u) << requests[1].rawQuery;
}

TEST_F(TranslatorService, FailuresGiveEmptyText) {
  struct Case {
    const char* what;
    const char* appid;
    const char* key;
    std::string endpoint;
  };
  const std::vector<Case> cases = {
      {"wrong key", kAppId, "wrong", fake.baseUrl()},
      {"unknown appid", "1", kKey, fake.baseUrl()},
      {"nothing listening", kAppId, kKey, "http://127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translator(c.endpoint, {c.appid, c.key}).translateOut("你好"), "") << c.what;
  }
  // Only the first two cases reach the fake, which rejects them; the third has no listener, so the
  // count stays at two.
  ASSERT_EQ(fake.requestCount(), 2u);
}

// Every entry is read and joined with the input's line breaks; an answer that would
// lose lines, or carries an error, gives no text and says why.
TEST_F(TranslatorService, RepliesAreReadWholeOrNotAtAll) {
  const std::string two =
      R"({"trans_result":[{"src":"a","dst":"\u7b2c\u4e00"},{"src":"b","dst":"x"}]})";
  struct Case {
    std::string input;
    std::string body;
    std::string text;
    std::string failureCode;  // empty: none
  };
  const std::vector<Case> cases = {
      {"a\r\nb", two, "第一\r\nx", ""},
      {"a\n\nb", two, "第一\n\nx", ""},  // the blank line had no entry
      {"a", two, "", "回复"},            // two entries for one line: lines would be lost
      {"a", "<html>busy</html>", "", "回复"},
      {"a", R"({"error_code":"54003","error_msg":"Invalid Access Limit"})", "", "54003"},
      {"a", R"({"error_code":"54004","error_msg":"Insufficient"})", "", "54004"},
      {"a", R"({"error_code":"99999","error_msg":"odd"})", "", "99999"},
      {"a", R"({"trans_result":[]})", "", "回复"},
  };
  for (const Case& c : cases) {
    // The responder returns this case's body for every request, so send and translateHome below
    // both see the same reply.
    fake.setResponder([body = c.body](const auto&) { return std::optional<std::string>(body); });
    const TranslationAnswer answer = translator().send(c.input, "auto", "zh", false);
    EXPECT_EQ(answer.text, c.text) << c.body;
    // A missing failure is compared as the empty string, which matches an empty failureCode.
    EXPECT_EQ(answer.failure ? answer.failure->code : "", c.failureCode) << c.body;
    EXPECT_EQ(translator().translateHome(c.input), c.text) << c.body;
  }
}

TEST_F(TranslatorService, HttpErrorsAndDroppedConnectionsAreTransient) {
  // The three queued failures are used up by the three send calls below, one per call, in queue
  // order.
  fake.queueFailures({"500", "dropped", "52001"});
  for (const char* code : {"HTTP 500", "", "52001"}) {
    const TranslationAnswer answer = translator().send("你好", "auto", "en", true);
    ASSERT_TRUE(answer.failure) << code;
    // The dropped connection has no code to compare, so only its kind is checked.
    if (*code) {
      EXPECT_EQ(answer.failure->code, code);
    }
    EXPECT_EQ(answer.failure->kind, FailureKind::Transient) << answer.failure->message;
  }
  // Once the queue is used up, the fake answers normally again.
  EXPECT_EQ(translator().translateOut("你好"), "[en]你好");
}

// The request carries the text up to a NUL, and its signature is made of exactly
// those bytes: the provider accepts it.
TEST_F(TranslatorService, TextIsCutAtANulBeforeItIsSignedAndSent) {
  // Twelve bytes: six for the two Chinese characters in UTF-8, one NUL and five for 'world'. Only
  // the first six may be signed and sent.
  const std::string withNul("你好\0world", 12);
  EXPECT_EQ(translator().requestUrl(withNul, "auto", "en", true),
            translator().requestUrl("你好", "auto", "en", true));
  EXPECT_EQ(translator().translateOut(withNul), "[en]你好");
  EXPECT_EQ(fake.requests().back().q, "你好");
}

TEST_F(TranslatorService, EmptyTextIsStillSentAndHasNoTranslation) {
  EXPECT_EQ(translator().translateOut(""), "");
  ASSERT_EQ(fake.requestCount(), 1u);
  // The raw query begins with an empty q, followed directly by from, to and appid.
  EXPECT_EQ(fake.requests()[0].rawQuery.rfind("q=&from=auto&to=en&appid=", 0), 0u);
}

TEST(TranslationFakeReply, WritesNonAsciiAsUnicodeEscapes) {
  EXPECT_EQ(fake::TranslationFake::jsonString("a\"/\\你😀"), R"("a\"\/\\\u4f60\ud83d\ude00")");
}

}  // namespace
}  // namespace quillary::testing
