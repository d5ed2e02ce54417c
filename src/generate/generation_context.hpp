#pragma once
// What the steps of one generation run share: the job, its random generators and
// the rewriter (a test may put a scripted one in its place).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/job_context.hpp"
#include "generate/random_source.hpp"
#include "library/usage_ledger.hpp"
#include "rewrite/rewrite_session.hpp"
#include "support/listing_cache.hpp"

namespace quillary {

using RewriteFunction = std::function<std::string(JobContext&, std::string_view)>;

// Library entries that failed a length rule in this run, by path, with the length
// they measured. A caption or joke text does not change within a run, so such an
// entry is not drawn again while the limit it failed still holds.
struct FailedDraws {
  std::unordered_map<std::string, double> pictures;
  std::unordered_map<std::string, double> jokes;
};

// What a run keeps from one article to the next, so that an article's cost does not
// grow with the library: the folder listings, re-read only when a folder changed,
// and the two usage ledgers in memory, re-read only when their file changed.
struct RunMemory {
  ListingCache listings;
  struct HeldLedger {
    std::filesystem::path file;
    FileStamp stamp;  // of the file as last read or written
    UsageLedger ledger;
  };
  std::optional<HeldLedger> pictureLedger;
  std::optional<HeldLedger> jokeLedger;
};

struct Generation {
  JobContext& ctx;
  RandomSource& random;
  RewriteFunction rewrite;  // empty: the round-trip rewriter
  FailedDraws failed{};
  std::shared_ptr<RunMemory> memory = std::make_shared<RunMemory>();
  // The run's rewriting: a failure that ends it, and the degrees of the article being made.
  std::shared_ptr<RewriteSession> rewriteSession =
      std::make_shared<RewriteSession>(ctl::GenerateHint);

  Form& form() { return ctx.form(); }
};

// The text rewritten when "选择框_伪原创" is checked. A rewrite that fails keeps the
// original, says so in the log, so an article never publishes an empty caption or
// joke. Once a failure has ended the run's rewriting, no request is sent.
std::string rewriteIfOn(Generation& gen, std::string_view text);
// The article's average rewrite degree to the log and the hint label ("平均改写度 63%：
// title"), when any of its texts was rewritten.
void reportArticleDegree(Generation& gen, std::string_view title);

}  // namespace quillary
