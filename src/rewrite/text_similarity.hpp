#pragma once
// Which characters of a rewrite are new (not on a longest common subsequence with the
// original), to mark them when a paragraph is shown beside its rewrite. How much the
// rewrite changed as a whole is rewriteDegree (rewrite_degree.hpp).
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// The rewrite's characters (UTF-8 pieces), each marked changed or kept. Texts longer
// than `limit` characters are compared only up to it; the rest counts as changed.
struct MarkedCharacter {
  std::string text;
  bool changed = false;
};
std::vector<MarkedCharacter> markChanges(std::string_view originalUtf8,
                                         std::string_view rewrittenUtf8, std::size_t limit = 1500);

}  // namespace quillary
