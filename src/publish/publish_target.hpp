#pragma once
// A place articles are published to. The job asks the target to check itself once,
// then hands it one article at a time; the target records what it put on the site
// in the ledger as soon as it is there.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/job_context.hpp"
#include "publish/article_source.hpp"
#include "publish/publish_ledger.hpp"

namespace quillary {

struct PublishOutcome {
  bool ok = false;
  std::string error;     // why not, for the user
  PublishRecord record;  // when ok: what the ledger now holds
};

class PublishTarget {
 public:
  virtual ~PublishTarget() = default;
  // Names the target in the ledger: the same site and login give the same identity.
  virtual std::string identity() const = 0;
  // Reaches the target and logs in; nullopt when it works, otherwise why not (in Chinese).
  virtual std::optional<std::string> check(const std::function<bool()>& shouldAbort) = 0;
  // Publishes one article. Throws JobStopped when a stop came before the article went
  // out; once it is out, finishes and records it.
  virtual PublishOutcome publish(const ArticleEntry& entry, const ArticleContent& article,
                                 PublishLedger& ledger, JobContext& ctx) = 0;
};

// Runs attempt up to three times while it fails for a passing reason, waiting 2 s
// and then 4 s between tries (through the job's pacer, so a stop ends the wait).
template <typename Result, typename Attempt, typename IsTransient>
Result withRetry(JobContext& ctx, Attempt attempt, IsTransient isTransient) {
  Result result = attempt();
  for (std::chrono::seconds wait : {std::chrono::seconds(2), std::chrono::seconds(4)}) {
    if (!isTransient(result)) break;
    ctx.waitFor(wait);
    result = attempt();
  }
  return result;
}

}  // namespace quillary
