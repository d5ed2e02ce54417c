#pragma once
// Turns the material chosen for one article into its page: title, picture and
// joke fragments, the page template, the closing quiz picture, the title limit
// and the joke hint.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate/generation_context.hpp"
#include "library/material_library.hpp"

namespace quillary {

// The working record of one article; nothing of it survives the article.
struct WorkingArticle {
  std::vector<std::filesystem::path> pictureList;
  std::vector<std::filesystem::path> jokeList;
  std::vector<std::filesystem::path> jpgList;
  std::size_t jpgCount = 0;
  int stillCount = 0;
  ItemKey pictureKey;  // of the caption of the most recent picture; empty when none
  std::string title;
  std::string pictureBlock;
  std::string jokeBlock;
  std::string page;
  int picturesUsed = 0;  // pictures that made it into the article
  int jokesUsed = 0;

  // Where the lists came from, and each entry taken out of them (its position and
  // path, in order), so the run can restore them for the next article.
  std::filesystem::path pictureFolder;
  std::filesystem::path jokeFolder;
  std::vector<std::pair<std::size_t, std::filesystem::path>> picturesTaken;
  std::vector<std::pair<std::size_t, std::filesystem::path>> jokesTaken;
  // The article's uses (key -> count after this article) and the items they used
  // up: written together with the article, or not at all.
  std::map<ItemKey, long long> pictureUses;
  std::map<ItemKey, long long> jokeUses;
  std::vector<std::filesystem::path> usedUp;
};

inline constexpr std::string_view kPictureTemplate =
    "<p>gif内容</p>\r\n"
    "<p><img class=\"img\" data-index=\"0\" data-src=\"urlgif\" src=\"urlgif\" "
    "lazy=\"loaded\"></p>\r\n"
    "\r\n\r\n";
inline constexpr std::string_view kJokeTemplate =
    "\r\n<p>段子内容</p>\r\n<p><img src=\"urljpg\"></p>\r\n";
inline constexpr std::string_view kClosingTemplate =
    "<p>gif内容</p>\r\n<p><img src=\"urlgif\"></p>\r\n\r\n\r\n";
inline constexpr std::string_view kPageTemplate =
    "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
    "<title>标题</title>\r\n"
    "</head>\r\n"
    "\r\n"
    "<body>\r\n"
    "<div></div>\r\n"
    "<br><br>\r\n"
    " <p></p> \r\n"
    "gifneirong\r\n"
    "\r\n"
    "<p>搞笑段子</p> \r\n"
    "\r\n"
    "duanzi\r\n"
    "\r\n"
    "</body>\r\n"
    "</html>\r\n";

inline constexpr std::string_view kQuizCaption = "考验智力的时候到了，这题你会吗？";

using TemplatePair = std::pair<std::string_view, std::string_view>;

// One pass over the template: at each place the first placeholder (in pair order)
// that matches there, ignoring ASCII letter case, is replaced by its value. Values
// go in as they are and are never searched, so a caption holding a placeholder
// word keeps it.
std::string fillTemplate(std::string_view tmpl, std::initializer_list<TemplatePair> pairs);

void setTitleFromPicture(Generation& gen, WorkingArticle& article, std::string_view caption);
void setTitleFromJoke(Generation& gen, WorkingArticle& article, std::string_view jokeText);

// Cleans (list numbers), rewrites and numbers the caption and appends the picture's
// fragment. Returns the caption as it went into the fragment, without its number.
std::string pictureFragment(Generation& gen, WorkingArticle& article, int i,
                            std::string_view caption, std::string_view link);
// N: the joke with its number, without "搞笑段子", rewritten when rewriting is on.
std::string jokeText(Generation& gen, int i, std::string_view text);
// The joke as numbered for position i, before any rewriting: what its usage is
// counted under when rewriting is off.
std::string numberedJoke(int i, std::string_view text);
void jokeFragment(WorkingArticle& article, std::string_view n, std::string_view link);
void plainJokeFragment(WorkingArticle& article, std::string_view n);

// Fills the page, rewrites protocol-relative sources, adds the closing quiz picture
// when chosen, applies the title limit and puts in the joke hint.
void composePage(Generation& gen, WorkingArticle& article);

// The quiz picture r on the material service: itemKey of r's 4 little-endian bytes.
std::string quizPictureUrl(std::string_view linkEndpoint, std::int32_t r);
// The "标签25" preview: the address of a random quiz picture, handed to openUrl.
void previewQuizPicture(const std::string& linkEndpoint, RandomSource& random,
                        const std::function<void(const std::string&)>& openUrl);

}  // namespace quillary
