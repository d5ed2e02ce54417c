#pragma once
// Near-copies of jokes: the same joke with other punctuation, spacing, full-width
// digits or a few words added. A joke is normalised (full-width to half-width,
// punctuation and white space removed, case folded), cut into character 3-grams,
// and summarised by a MinHash signature: the share of equal positions in two
// signatures estimates the Jaccard similarity of their 3-gram sets.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

inline constexpr std::size_t kSignatureLength = 100;
// Locality-sensitive banding: two signatures become candidates when all rows of one
// band agree. 20 bands of 5 rows find pairs of similarity 0.8 with probability
// 0.9996 and pairs of 0.3 with 0.05.
inline constexpr std::size_t kSignatureBands = 20;
inline constexpr std::size_t kSignatureRows = kSignatureLength / kSignatureBands;

using JokeSignature = std::array<std::uint16_t, kSignatureLength>;

// The text as compared: code points, full-width forms made half-width, letters in
// lower case, punctuation, symbols of punctuation blocks and white space removed.
std::u32string normalizeJokeText(std::string_view utf8);

// The signature of a joke (UTF-8); none when nothing is left after normalising.
std::optional<JokeSignature> jokeSignature(std::string_view utf8);

// Estimated Jaccard similarity of two jokes' 3-gram sets, from 0 to 1.
double estimatedSimilarity(const JokeSignature& a, const JokeSignature& b);

// The key of one band of a signature (for the candidate table).
std::uint64_t bandKey(const JokeSignature& s, std::size_t band);

}  // namespace quillary
