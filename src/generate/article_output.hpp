#pragma once
// Writes an article: the page as a GBK HTML file, or a folder with the page's plain
// text ("内容.txt") and its pictures moved beside it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generate/article_composer.hpp"

namespace quillary {

inline constexpr std::string_view kHtmlStripPattern =
    "<!--[\\s\\S]*?-->|<script[\\s\\S]*?</script>|<style[\\s\\S]*?</style>|<[^>]+>|&.{1,8};";
inline constexpr std::string_view kUntitledName = "无标题";
inline constexpr std::string_view kTextArticleFile = "内容.txt";

// The article's name inside "html": the title without the characters a file name
// cannot hold (path separators, ':', '*', '?', '"', '<', '>', '|', control
// characters), judged per character. Empty or only dots gives "无标题". Cut at a
// character boundary so that the name with its suffixes fits a file name.
std::string articleFileStem(std::string_view title);

// The first of "T", "T (2)", "T (3)" ... for which htmlDir has no entry named
// candidate + extension: an article never replaces an earlier one.
std::string freeArticleName(const std::filesystem::path& htmlDir, const std::string& stem,
                            std::string_view extension);

// The text form of a page (after its picture tags were replaced): the body between
// "<body>" and "</body>" without markup, blank lines removed, a line break after
// every "搞笑段子".
std::string pageToPlainText(std::string_view page);

struct PictureMove {
  std::filesystem::path from;
  std::filesystem::path to;
};
// Replaces each "<img ...>" tag of the page: a local copy ("img/" + plain file name)
// by the full path it is moved to in `folder` (t + its extension, t counting the
// tags from 1); any other tag by its address. Returns the moves to make.
std::vector<PictureMove> placePictures(std::string& page, const std::filesystem::path& runDir,
                                       const std::filesystem::path& folder);

// Writes the article in the form the window chooses, together with its uses and
// deletions (commitArticle). Everything is prepared in memory first; nothing is
// written when a stop came before the commit. Throws ArticleFailure when the
// article cannot be written.
void writeArticle(Generation& gen, WorkingArticle& article);

}  // namespace quillary
