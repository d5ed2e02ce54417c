/*
 * translateHop cuts a hop's text into request pieces and sends each through sendWithRetries,
 * joining the answers with each piece's joiner. sendWithRetries waits for the app id's slot, sends
 * the piece and checks for a stop. On success it meters usage; transient failures are retried with
 * retryWait until the tries or the time run out. The first failed piece fails the whole hop.
 */
#include "rewrite/translation_engine.hpp"

#include <algorithm>
#include <random>

#include "rewrite/request_pieces.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "rewrite/usage_meter.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

using namespace std::chrono_literals;

double jitter01() {
  // One generator per thread, so parallel jobs do not share its state.
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

long long readQuota(Form& form) {
  const std::string text = form.text(ctl::MonthlyQuota);
  // An empty box means the standard free quota; non-numeric text reads as 0 through atoll.
  return text.empty() ? kStandardFreeQuota : std::atoll(text.c_str());
}

// Counts what the provider will bill and shows the month's total beside the quota.
void meterUsage(JobContext& ctx, RewriteSession& session, std::string_view appid,
                std::string_view q) {
  const auto total = addTranslatedCharacters(ctx.runDir(), appid, currentMonth(),
                                             static_cast<long long>(characterCount(q)));
  Form& form = ctx.form();
  // When the total cannot be stored, the log names the file, and the usage label and warning are
  // skipped.
  if (!total) {
    ctx.appendLog("翻译用量无法写入 " + pathToUtf8(usageFilePath(ctx.runDir())));
    return;
  }
  const long long quota = readQuota(form);
  form.setText(ctl::TranslationUsage, usageText(*total, quota));
  if (usageNearQuota(*total, quota) && session.firstUsageWarning())
    ctx.appendLog(usageText(*total, quota));
}

TranslationAnswer sendWithRetries(JobContext& ctx, RewriteSession& session,
                                  const Translator& translator, std::string_view appid,
                                  std::string_view piece, const Hop& hop) {
  const auto started = ctx.pacer().now();
  for (int attempt = 1;; ++attempt) {
    const std::chrono::milliseconds interval = requestPause(ctx.form());
    ctx.waitForRequestSlot(appid, interval);
    TranslationAnswer answer = translator.send(piece, hop.from, hop.to, !hop.home);
    // An answer that arrives after a stop is thrown away.
    ctx.checkStop();
    if (answer.ok()) {
      meterUsage(ctx, session, appid, requestText(piece));
      return answer;
    }
    TranslationFailure& failure = *answer.failure;
    // Permanent and run-ending failures are returned at once, without a retry.
    if (failure.kind != FailureKind::Transient) return answer;
    const auto wait = retryWait(attempt, interval, failure, jitter01());
    // Retrying stops after kMaxTries attempts, or when the next wait would pass kMaxRetryTime
    // since the first attempt. The failure then becomes permanent, so the caller keeps the
    // original text.
    if (attempt >= kMaxTries || ctx.pacer().now() - started + wait > kMaxRetryTime) {
      failure.kind = FailureKind::Permanent;
      failure.message += "，" + std::to_string(attempt) + "次尝试都没有成功，这一段保留原文";
      return answer;
    }
    ctx.waitForRateLimit(wait);
  }
}

}  // namespace

std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds interval,
                                    const TranslationFailure& failure, double jitter) {
  std::chrono::milliseconds base = interval;
  if (failure.code == "54003") base = std::max(base, std::chrono::milliseconds(1000));
  // The shift is capped at 10 doublings. Example: interval 110 ms, code 54003, attempt 3 gives
  // base 1000 ms, doubled to 4000 ms, plus up to 500 ms of jitter.
  const std::chrono::milliseconds doubled = base * (1LL << std::min(attempt - 1, 10));
  const std::chrono::milliseconds withJitter =
      doubled + std::chrono::milliseconds(
                    static_cast<long long>(static_cast<double>(base.count()) * 0.5 * jitter));
  return std::max(withJitter, failure.minimumWait);
}

TranslationAnswer translateHop(JobContext& ctx, RewriteSession& session,
                               const Translator& translator, std::string_view appid,
                               std::string_view text, const Hop& hop) {
  TranslationAnswer whole;
  for (const RequestPiece& piece : cutIntoPieces(requestText(text), !hop.home)) {
    TranslationAnswer answer = sendWithRetries(ctx, session, translator, appid, piece.text, hop);
    if (!answer.ok()) return answer;
    whole.text += answer.text;
    whole.text += piece.joiner;
  }
  return whole;
}

}  // namespace quillary
