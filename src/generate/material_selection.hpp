#pragma once
// Choosing an article's pictures and jokes from the library, at random and each at
// most once per article, and counting every use in the usage ledgers: an item whose
// count reaches its allowance is deleted.
//
// Redraws (a caption too long, a GIF where a still picture is wanted, a joke outside
// its length window) are bounded: within one redraw loop an entry that failed is
// not drawn again, and when no entry can meet the rule that picture or joke is
// skipped and the section goes on with the next one.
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
