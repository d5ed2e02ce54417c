#pragma once
// What generation left in "html" seen as articles to publish: each HTML page
// ("T.html", pictures in "img/") and each text-form folder ("T/内容.txt" with its
// pictures beside it), read as UTF-8 with the local pictures they use.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "generate/article_listing.hpp"

namespace quillary {

struct LocalPicture {
  std::string reference;  // as the page names it ("img/a.gif", or a full path in a text)
  std::filesystem::path file;
  std::string name;  // the file's own name
};

struct ArticleContent {
  std::string title;                         // UTF-8
  std::string bodyHtml;                      // the page body (text form: paragraphs and pictures)
  std::string pageHtml;                      // HTML form: the whole page as UTF-8
  std::string bytes;                         // the file as stored
  std::string hash;                          // MD5 of bytes
  std::vector<LocalPicture> pictures;        // in page order, each once
  std::vector<std::string> missingPictures;  // named by the page but not on disk
};

// Every article in runDir/html, oldest first (the order they were made in), then by name.
std::vector<ArticleEntry> articlesToPublish(const std::filesystem::path& runDir);

// Reads one article; nullopt with reason when the file cannot be read.
std::optional<ArticleContent> loadArticle(const ArticleEntry& entry, std::string& reason);

// Replaces every src="reference" of the pictures by the address given for it.
std::string replacePictureSources(std::string html,
                                  const std::vector<std::pair<std::string, std::string>>& map);

// HTML text escaping for plain text put into a page.
std::string escapePublishedHtml(std::string_view text);

}  // namespace quillary
