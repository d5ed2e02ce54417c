/*
 * Holds one run's rewriting state: report keeps the first run-ending failure and shows each
 * failure code once, addDegree and takeAverageDegree average paragraph degrees, and
 * firstUsageWarning passes only once.
 */
#include "rewrite/rewrite_session.hpp"

namespace quillary {

void RewriteSession::report(JobContext& ctx, const TranslationFailure& failure) {
  if (failure.kind == FailureKind::RunEnding && !ended_) ended_ = failure;
  if (!reported_.insert(failure.code).second) return;
  if (!progressLabel_.empty()) ctx.form().setText(progressLabel_, failure.message);
  ctx.appendLog(failure.message);
}

void RewriteSession::addDegree(int degree) {
  degreeSum_ += degree;
  ++degreeCount_;
}

std::optional<int> RewriteSession::takeAverageDegree() {
  if (degreeCount_ == 0) return std::nullopt;
  // Rounds half up: degrees 70 and 75 sum to 145, and (145 + 1) / 2 = 73.
  const int average = static_cast<int>((degreeSum_ + degreeCount_ / 2) / degreeCount_);
  degreeSum_ = 0;
  degreeCount_ = 0;
  return average;
}

bool RewriteSession::firstUsageWarning() {
  if (usageWarned_) return false;
  usageWarned_ = true;
  return true;
}

}  // namespace quillary
