#pragma once
// Choosing an article's pictures and jokes from the library, at random and each at
// most once per article, and counting every use in the usage ledgers: an item whose
// count reaches its allowance is deleted.
//
// Redraws are bounded. A picture whose caption is too long, or a joke outside its
// length window, is not drawn again in the run, and a section whose candidates are
// used up ends at once. A GIF passed over by the still rule is not drawn again for
// that picture; when no still picture is left, that picture is skipped.
#include <string_view>

#include "generate/article_composer.hpp"

namespace quillary {

// Length measure of captions and jokes: GBK bytes / 2 (a Chinese character counts 1).
double halfByteLength(std::string_view text);

// Position in a list of `size` entries (1-based) by the general generator,
// reseeded from the clock before the draw.
long long drawJoke(RandomSource& random, long long size);

void pictureSection(Generation& gen, WorkingArticle& article);
void jokeSection(Generation& gen, WorkingArticle& article);

}  // namespace quillary
