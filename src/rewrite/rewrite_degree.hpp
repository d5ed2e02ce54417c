#pragma once
// How much a rewrite changed a text: 1 − the similarity of the two texts' character
// bigrams (Dice coefficient over the bigram multisets), as a whole percentage. The
// rewriting panel, the generation log and the batch output all show this figure.
#include <string>
#include <string_view>

namespace quillary {

// 0 for the same text, 100 for texts that share no bigram (or when one is empty and
// the other is not). White space is ignored, so a re-wrapped line does not count as
// a change. A text of one character counts as the bigram of that character alone.
int rewriteDegree(std::string_view original, std::string_view rewritten);

// "改写度 63%".
std::string rewriteDegreeText(int degree);

}  // namespace quillary
