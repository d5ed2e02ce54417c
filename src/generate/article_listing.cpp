/*
 * Lists the articles of the output folder and reads one back as UTF-8 text. listArticles walks the
 * folder once: a non-hidden ".html" file becomes an HTML article, and a folder other than "img"
 * that already holds the text file becomes a text article. Each entry gets its size and
 * modification time, and the list is sorted newest first. sortOldestFirst reorders a list by age
 * and name. readArticle picks the encoding from the entry's form and from the bytes themselves.
 */
#include "generate/article_listing.hpp"

#include <algorithm>
#include <system_error>

#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace fs = std::filesystem;

namespace {

// decodeUtf8 advances pos by the bytes it consumed; a negative code point marks a bad sequence and
// fails the whole text. Empty input counts as valid.
bool validUtf8(std::string_view bytes) {
  std::int32_t cp = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    pos += decodeUtf8(bytes, pos, cp);
    if (cp < 0) return false;
  }
  return true;
}

}  // namespace

std::vector<ArticleEntry> listArticles(const fs::path& htmlFolder) {
  std::vector<ArticleEntry> articles;
  std::error_code ec;
  // A folder that cannot be opened, or a failing step, sets ec and ends the walk; the entries
  // gathered so far are still sorted and returned.
  for (fs::directory_iterator it(htmlFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    ArticleEntry entry;
    const fs::path path = it->path();
    const std::string name = pathToUtf8(path.filename());
    const fs::path textFile = path / pathFromUtf8(std::string(kTextArticleFile));
    if (name.starts_with(".")) {
      continue;
    } else if (it->is_regular_file(fileEc) && lowerAscii(name).ends_with(".html")) {
      entry.title = pathToUtf8(path.stem());
      entry.name = name;
      entry.form = ArticleForm::Html;
      entry.file = path;
    } else if (it->is_directory(fileEc) && name != "img" && fs::is_regular_file(textFile, fileEc)) {
      entry.title = name;
      entry.name = name + "/" + std::string(kTextArticleFile);
      entry.form = ArticleForm::Text;
      entry.file = textFile;
    } else {
      continue;
    }
    entry.bytes = fs::file_size(entry.file, fileEc);
    // An unreadable size becomes 0.
    if (fileEc) entry.bytes = 0;
    entry.modified = fs::last_write_time(entry.file, fileEc);
    articles.push_back(std::move(entry));
  }
  std::sort(articles.begin(), articles.end(), [](const ArticleEntry& a, const ArticleEntry& b) {
    // Equal times fall back to title, so the order does not depend on folder order.
    return a.modified != b.modified ? a.modified > b.modified : a.title < b.title;
  });
  return articles;
}

void sortOldestFirst(std::vector<ArticleEntry>& articles) {
  std::sort(articles.begin(), articles.end(), [](const ArticleEntry& a, const ArticleEntry& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
  });
}

ArticleText readArticle(const ArticleEntry& article) {
  ArticleText text;
  std::error_code ec;
  if (!fs::is_regular_file(article.file, ec)) return text;
  std::string bytes = readFileBytes(article.file);
  text.readable = true;
  if (article.form == ArticleForm::Text) {
    // A byte-order mark settles UTF-8 without checking the rest, and it is cut off the text.
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom || validUtf8(bytes)) {
      text.encoding = "UTF-8";
      text.utf8 = bom ? bytes.substr(3) : std::move(bytes);
      return text;
    }
  }
  // HTML articles always, and text articles that fail the UTF-8 check, are decoded as GBK.
  text.encoding = "GBK";
  text.utf8 = fromGbk(bytes);
  return text;
}

}  // namespace quillary
