/*
 * Rewrites text by round-trip translation. ChainRunner masks the protected spans, passes the
 * masked text through each hop of a chain with translateHop and then restores the spans.
 * rewriteText runs the selected chain, tries the other chain once when spans are lost or the
 * degree falls below the form's minimum, and adds the degree to the session. checkCredentials
 * sends one paced test request outside any job.
 */
#include "rewrite/round_trip_rewriter.hpp"

#include <array>
#include <cstdlib>
#include <span>

#include "rewrite/protected_spans.hpp"
#include "rewrite/rewrite_degree.hpp"
#include "rewrite/translation_engine.hpp"
#include "rewrite/translator.hpp"

namespace quillary {

namespace {

// Only the last hop, the one back to Chinese, is home, so only its request has every byte of q
// percent-encoded.
constexpr std::array<Hop, 2> kChainEnglish{{{false, "auto", "en"}, {true, "auto", "zh"}}};
constexpr std::array<Hop, 3> kChainEnglishJapanese{
    {{false, "auto", "en"}, {false, "en", "jp"}, {true, "jp", "zh"}}};

// The pair in the form now: each call reads its own, so two runs or two windows
// never sign with each other's key.
TranslationCredentials formCredentials(Form& form) {
  return {form.text(ctl::AppId), form.text(ctl::SecretKey)};
}

// One pass of the masked text through a chain, and its spans put back.
struct ChainResult {
  std::optional<TranslationFailure> failure;
  std::optional<std::string> restored;  // nullopt: a span did not come back
};

class ChainRunner {
 public:
  // Built once per text: every chain run for this text signs with the pair read from the form at
  // this point, and both chains start from the same masked text.
  ChainRunner(JobContext& ctx, RewriteSession& session, std::string_view text)
      : ctx_(ctx),
        session_(session),
        translator_(ctx.services().translateEndpoint, formCredentials(ctx.form()),
                    ctx.httpOptions()) {
    Form& form = ctx.form();
    appid_ = translator_.credentials().appid;
    protected_ = protectSpans(text, keepWordList(form.text(ctl::KeepWords)));
  }

  ChainResult run(bool englishOnly) {
    const std::span<const Hop> hops = englishOnly ? std::span<const Hop>(kChainEnglish)
                                                  : std::span<const Hop>(kChainEnglishJapanese);
    std::string current = protected_.text;
    for (const Hop& hop : hops) {
      TranslationAnswer answer = translateHop(ctx_, session_, translator_, appid_, current, hop);
      if (!answer.ok()) return {std::move(answer.failure), std::nullopt};
      current = std::move(answer.text);
    }
    return {std::nullopt, restoreSpans(current, protected_.spans)};
  }

 private:
  JobContext& ctx_;
  RewriteSession& session_;
  Translator translator_;
  std::string appid_;
  ProtectedText protected_;
};

// atoi gives 0 for an empty or non-numeric box, which turns the minimum-degree retry off.
int minimumDegree(Form& form) { return std::atoi(form.text(ctl::MinRewriteDegree).c_str()); }

// The empty "处理后：" line keeps each "原文：" line in the log paired; the outcome is empty and not
// rewritten.
RewriteOutcome failed(JobContext& ctx, RewriteSession& session, TranslationFailure failure) {
  session.report(ctx, failure);
  ctx.appendLog("处理后：");
  return {{}, false, 0, std::move(failure)};
}

}  // namespace

std::chrono::milliseconds requestPause(Form& form) {
  using namespace std::chrono_literals;
  return form.checked(ctl::TranslateStandard) ? 1100ms : 110ms;
}

RewriteOutcome rewriteText(JobContext& ctx, RewriteSession& session, std::string_view text) {
  ctx.appendLog("原文：" + std::string(text));
  // After a run-ending failure no request is sent; every later text gets that same failure back.
  if (session.ended()) {
    ctx.appendLog("处理后：");
    return {{}, false, 0, session.ended()};
  }
  const bool englishOnly = ctx.form().checked(ctl::ChainEnglish);
  ChainRunner runner(ctx, session, text);

  ChainResult first = runner.run(englishOnly);
  if (first.failure) return failed(ctx, session, std::move(*first.failure));
  bool otherChainTried = false;
  if (!first.restored) {
    ctx.appendLog("数字或保护的词语没有原样返回，换另一种方案重试");
    otherChainTried = true;
    ChainResult second = runner.run(!englishOnly);
    if (second.failure) return failed(ctx, session, std::move(*second.failure));
    if (!second.restored) {
      ctx.appendLog("两种方案都没有原样保留数字或保护的词语，保留原文");
      ctx.appendLog("处理后：" + std::string(text));
      // The original comes back with rewritten false and no failure, so nothing is reported to the
      // session.
      return {std::string(text), false, 0, std::nullopt};
    }
    first = std::move(second);
  }

  std::string result = std::move(*first.restored);
  int degree = rewriteDegree(text, result);
  const int minimum = minimumDegree(ctx.form());
  // One retry per text: once the span fallback has used the other chain, a low degree is accepted.
  // Example: with minimum 40 and degree 25 on the English chain, the Japanese chain runs, and its
  // result replaces the first only if its degree is above 25.
  if (minimum > 0 && degree < minimum && !otherChainTried) {
    ctx.appendLog(rewriteDegreeText(degree) + "，低于最低改写度 " + std::to_string(minimum) +
                  "%，换另一种方案重试");
    ChainResult other = runner.run(!englishOnly);
    if (other.failure) {
      // This failure is reported but not returned; the first chain's result still stands.
      session.report(ctx, *other.failure);
    } else if (other.restored && rewriteDegree(text, *other.restored) > degree) {
      result = std::move(*other.restored);
      degree = rewriteDegree(text, result);
    }
  }

  ctx.appendLog("处理后：" + result);
  ctx.appendLog(rewriteDegreeText(degree));
  session.addDegree(degree);
  return {std::move(result), true, degree, std::nullopt};
}

std::string rewrite(JobContext& ctx, std::string_view text) {
  // The session is its own, so nothing carries over between calls and the degree is not averaged
  // anywhere.
  RewriteSession session;
  return rewriteText(ctx, session, text).text;
}

bool checkCredentials(Form& form, const ServiceSettings& services, Pacer& pacer) {
  const TranslationCredentials credentials = formCredentials(form);
  // The check shares the app id's rate limit with every running job.
  const auto now = pacer.now();
  // The check books a slot for the app id on the limiter that every job shares; wait is how far
  // ahead that slot lies, rounded up to whole milliseconds.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
      pacer.rateLimiter().reserve(credentials.appid, requestPause(form), now) - now);
  if (wait.count() > 0 && !pacer.wait(wait, WaitKind::RateLimit, {})) return false;
  const Translator translator(services.translateEndpoint, credentials);
  // translateOut is empty on any failure, so every failure here counts as wrong credentials.
  return !translator.translateOut("你好", "auto", "en").empty();
}

bool checkCredentials(Form& form, const ServiceSettings& services) {
  static SleepingPacer pacer;
  return checkCredentials(form, services, pacer);
}

}  // namespace quillary
