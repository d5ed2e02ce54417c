#pragma once
// What the steps of one generation run share: the job, its random generators and
// the rewriter (a test may put a scripted one in its place).
#include <functional>
#include <string>
#include <string_view>

#include "core/job_context.hpp"
#include "generate/random_source.hpp"

namespace quillary {

using RewriteFunction = std::function<std::string(JobContext&, std::string_view)>;

struct Generation {
  JobContext& ctx;
  RandomSource& random;
  RewriteFunction rewrite;  // empty: the round-trip rewriter

  Form& form() { return ctx.form(); }
};

// The text rewritten when "选择框_伪原创" is checked. A rewrite that comes back
// empty for a non-empty text (a passing translation failure) keeps the original,
// so an article never publishes an empty caption or joke.
std::string rewriteIfOn(Generation& gen, std::string_view text);

}  // namespace quillary
