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

  Form& form() { return ctx.form(); }
};

// The text rewritten when "选择框_伪原创" is checked. A rewrite that comes back
// empty for a non-empty text (a passing translation failure) keeps the original,
// so an article never publishes an empty caption or joke.
std::string rewriteIfOn(Generation& gen, std::string_view text);

}  // namespace quillary
