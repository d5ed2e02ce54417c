/*
 * Marks each character of a rewrite as kept or changed. It builds a longest-common-subsequence
 * table over UTF-8 characters, then walks along both texts following that table.
 */
#include "rewrite/text_similarity.hpp"

#include <algorithm>
#include <cstdint>

#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Splits the text into whole UTF-8 sequences; only the byte length from decodeUtf8 is used, and
// the code point is ignored.
std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> result;
  std::int32_t cp = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t n = decodeUtf8(utf8, pos, cp);
    result.emplace_back(utf8.substr(pos, n));
    pos += n;
  }
  return result;
}

}  // namespace

std::vector<MarkedCharacter> markChanges(std::string_view originalUtf8,
                                         std::string_view rewrittenUtf8, std::size_t limit) {
  const std::vector<std::string> a = characters(originalUtf8);
  const std::vector<std::string> b = characters(rewrittenUtf8);
  const std::size_t n = std::min(a.size(), limit);
  const std::size_t m = std::min(b.size(), limit);
  // Longest common subsequence lengths of the suffixes, one row per character of a.
  std::vector<std::vector<std::uint16_t>> lcs(n + 1, std::vector<std::uint16_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? static_cast<std::uint16_t>(lcs[i + 1][j + 1] + 1)
                               : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::vector<MarkedCharacter> marked;
  marked.reserve(b.size());
  std::size_t i = 0;
  std::size_t j = 0;
  // The walk covers all of b but consults the table only inside the limits. Characters of b beyond
  // m, or left over once a is used up, fall to the last branch and count as changed. On a tie, an
  // original character is dropped first.
  while (j < b.size()) {
    if (j < m && i < n && a[i] == b[j]) {
      marked.push_back({b[j++], false});
      ++i;
    } else if (j < m && i < n && lcs[i + 1][j] >= lcs[i][j + 1]) {
      ++i;  // an original character the rewrite dropped
    } else {
      marked.push_back({b[j++], true});
    }
  }
  return marked;
}

}  // namespace quillary
