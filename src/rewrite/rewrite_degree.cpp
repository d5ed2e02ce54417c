/*
 * Reduces each text to its non-space code points, packs each neighbouring pair into one 64-bit
 * key, sorts the keys and counts the shared ones in a single merge; the Dice score
 * 2·shared/(|a|+|b|) becomes a rounded change percentage.
 */
#include "rewrite/rewrite_degree.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/text_codec.hpp"

namespace quillary {

namespace {

bool isSpace(std::int32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\r' || cp == '\n' || cp == 0x3000;
}

std::vector<std::int32_t> characters(std::string_view text) {
  std::vector<std::int32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::int32_t cp = 0;
    pos += decodeUtf8(text, pos, cp);
    if (!isSpace(cp)) out.push_back(cp);
  }
  return out;
}

// Sorted, so two multisets intersect in one linear pass.
std::vector<std::uint64_t> bigrams(const std::vector<std::int32_t>& chars) {
  std::vector<std::uint64_t> out;
  const auto pack = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  // A lone character is paired with -2 so that a one-character text still yields one key to
  // compare.
  if (chars.size() == 1) out.push_back(pack(chars[0], -2));
  for (std::size_t i = 1; i < chars.size(); ++i) out.push_back(pack(chars[i - 1], chars[i]));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int rewriteDegree(std::string_view original, std::string_view rewritten) {
  const auto a = bigrams(characters(original));
  const auto b = bigrams(characters(rewritten));
  // With both texts empty there is nothing to divide by, so the change is 0.
  if (a.empty() && b.empty()) return 0;
  std::size_t shared = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j])
      ++i;
    else if (b[j] < a[i])
      ++j;
    else {
      // Equal keys advance both sides, so a repeated bigram counts at most as often as it occurs
      // in the rarer text.
      ++shared;
      ++i;
      ++j;
    }
  }
  // Example: "ab c" and "abd" give {ab, bc} and {ab, bd}: shared 1, similarity 2/4 = 0.5, degree
  // 50.
  const double similarity =
      2.0 * static_cast<double>(shared) / static_cast<double>(a.size() + b.size());
  return static_cast<int>(std::lround((1.0 - similarity) * 100.0));
}

std::string rewriteDegreeText(int degree) { return "改写度 " + std::to_string(degree) + "%"; }

}  // namespace quillary
