#include "generate/generation_context.hpp"

#include "rewrite/round_trip_rewriter.hpp"

namespace quillary {

std::string rewriteIfOn(Generation& gen, std::string_view text) {
  if (!gen.form().checked(ctl::Rewrite)) return std::string(text);
  std::string result = gen.rewrite ? gen.rewrite(gen.ctx, text) : rewrite(gen.ctx, text);
  if (result.empty() && !text.empty()) return std::string(text);
  return result;
}

}  // namespace quillary
