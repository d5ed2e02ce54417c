#pragma once
// How far a rewrite moved from its original, character by character: the share of
// character bigrams the two texts have in common (Dice coefficient), and which
// characters of the rewrite are new (not on a longest common subsequence with the
// original). Used to show a paragraph beside its rewrite.
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// 1 for texts with the same bigrams (two empty texts too), 0 for none in common.
double bigramSimilarity(std::string_view originalUtf8, std::string_view rewrittenUtf8);

// The rewrite's characters (UTF-8 pieces), each marked changed or kept. Texts longer
// than `limit` characters are compared only up to it; the rest counts as changed.
struct MarkedCharacter {
  std::string text;
  bool changed = false;
};
std::vector<MarkedCharacter> markChanges(std::string_view originalUtf8, std::string_view rewrittenUtf8,
                                         std::size_t limit = 1500);

}  // namespace quillary
