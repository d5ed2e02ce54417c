#pragma once
// What one job run knows about its rewriting: whether a failure ended it (every
// further request would fail the same way), which failures it has told the user
// already, and the rewrite degrees of the article being made.
#include <optional>
#include <set>
#include <string>

#include "core/controls.hpp"
#include "core/job_context.hpp"
#include "rewrite/translation_failure.hpp"

namespace quillary {

class RewriteSession {
 public:
  // progressLabel: the job's label that shows a failure ("标签_伪原创进度", "标签7");
  // empty: the log alone.
  explicit RewriteSession(ControlId progressLabel = {}) : progressLabel_(progressLabel) {}

  // The failure that ended rewriting for this run, if one did.
  const std::optional<TranslationFailure>& ended() const { return ended_; }
  // Tells the failure on the label and in the log, once per code in this run; a
  // run-ending failure also ends the run's rewriting.
  void report(JobContext& ctx, const TranslationFailure& failure);

  // Rewrite degrees since the last takeAverageDegree (an article's paragraphs).
  void addDegree(int degree);
  // Their average, rounded; nullopt when none was added. Starts a new count.
  std::optional<int> takeAverageDegree();

  // The usage warning at 90 % of the quota is given once per run.
  bool firstUsageWarning();

 private:
  ControlId progressLabel_;
  std::optional<TranslationFailure> ended_;
  std::set<std::string> reported_;
  long long degreeSum_ = 0;
  int degreeCount_ = 0;
  bool usageWarned_ = false;
};

}  // namespace quillary
