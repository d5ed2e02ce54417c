/*
 * Runs text through the run's rewriter when the window asks for it, and reports an article's
 * average rewrite degree.
 */
#include "generate/generation_context.hpp"

#include "rewrite/rewrite_degree.hpp"
#include "rewrite/round_trip_rewriter.hpp"

namespace quillary {

std::string rewriteIfOn(Generation& gen, std::string_view text) {
  if (!gen.form().checked(ctl::Rewrite)) return std::string(text);
  std::string result;
  // A rewrite function given to the run takes the place of the shared session.
  if (gen.rewrite) {
    result = gen.rewrite(gen.ctx, text);
  } else {
    // Read before the call, so the failure that ends the session is logged exactly once.
    const bool endedBefore = gen.rewriteSession->ended().has_value();
    RewriteOutcome outcome = rewriteText(gen.ctx, *gen.rewriteSession, text);
    // Once the run's rewriting has ended, its reason was told once; every later text
    // simply keeps its original.
    if (outcome.failure && !endedBefore)
      gen.ctx.appendLog("改写失败，保留原文：" + outcome.failure->message);
    result = std::move(outcome.text);
  }
  // An empty result for non-empty text falls back to the original.
  if (result.empty() && !text.empty()) return std::string(text);
  return result;
}

void reportArticleDegree(Generation& gen, std::string_view title) {
  const std::optional<int> average = gen.rewriteSession->takeAverageDegree();
  // With no average, the log and label are left alone.
  if (!average) return;
  const std::string text = "平均" + rewriteDegreeText(*average) + "：" + std::string(title);
  gen.ctx.appendLog(text);
  gen.form().setText(ctl::GenerateHint, text);
}

}  // namespace quillary
