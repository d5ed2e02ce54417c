/*
 * Turns one generated article, either an HTML page or a text file, into a UTF-8 title and body
 * plus the local pictures it uses, and later rewrites picture addresses to their uploaded ones.
 * loadArticle reads and hashes the bytes, then hands them to loadHtml or loadText according to the
 * entry's form. Both use addPicture, which records each reference once and puts references with no
 * file on disk into missingPictures. Tag searches run on a lowercased copy, but the offsets they
 * find are used to cut text from the original.
 */
#include "publish/article_source.hpp"

#include <algorithm>
#include <system_error>

#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

bool validUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    std::int32_t cp = 0;
    // decodeUtf8 marks an invalid sequence with a negative code point, and len is the number of
    // bytes to step over.
    const std::size_t len = decodeUtf8(s, pos, cp);
    if (cp < 0) return false;
    pos += len;
  }
  return true;
}

// Generated pages are GBK and say so; a page declaring UTF-8 is taken at its word.
std::string pageToUtf8(const std::string& bytes) {
  // Only the first 1024 bytes are searched, after lowercasing, so "charset=UTF-8" also matches; a
  // declaration placed later is not seen.
  const std::string head = lowerAscii(std::string_view(bytes).substr(0, 1024));
  // A page that declares UTF-8 but fails validation is still converted from GBK.
  if (head.find("charset=utf-8") != std::string::npos && validUtf8(bytes)) return bytes;
  return fromGbk(bytes);
}

// Text articles are GBK or UTF-8 (with or without a byte-order mark).
std::string textToUtf8(const std::string& bytes) {
  // The three-byte UTF-8 byte-order mark is dropped, and the rest is taken as UTF-8 without
  // validation.
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  // Anything that decodes as valid UTF-8 is kept as it is; everything else is converted from GBK.
  return validUtf8(bytes) ? bytes : fromGbk(bytes);
}

// Returns the text between the '>' that ends the first openTag and the next closeTag, or empty
// when either is absent. For example, "<title lang=x>Hi</title>" gives "Hi". Both tags must be
// passed in lowercase.
std::string between(const std::string& text, std::string_view openTag, std::string_view closeTag) {
  const std::string lower = lowerAscii(text);
  std::size_t open = lower.find(openTag);
  if (open == std::string::npos) return {};
  open = lower.find('>', open);
  if (open == std::string::npos) return {};
  const std::size_t close = lower.find(closeTag, open + 1);
  if (close == std::string::npos) return {};
  // open + 1 is the byte after '>', and close - open - 1 is the length up to closeTag.
  return text.substr(open + 1, close - open - 1);
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos)
    s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos)
    s.remove_suffix(1);
  return std::string(s);
}

bool isPlainFileName(std::string_view name) {
  // Rejects empty names, "." and "..", and anything containing a slash or backslash, so a name can
  // only point directly into the img folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// The src values of every <img> tag, in page order.
std::vector<std::string> imageSources(const std::string& html) {
  std::vector<std::string> sources;
  const std::string lower = lowerAscii(html);
  for (std::size_t pos = lower.find("<img"); pos != std::string::npos;
       pos = lower.find("<img", pos + 4)) {
    const std::size_t end = lower.find('>', pos);
    if (end == std::string::npos) break;
    std::size_t src = lower.find("src=", pos);
    // src= must lie inside this tag, before its '>'. Tags without src are skipped.
    if (src == std::string::npos || src > end) continue;
    src += 4;
    const char quote = html[src];
    // Unquoted values are skipped.
    if (quote != '"' && quote != '\'') continue;
    const std::size_t close = html.find(quote, src + 1);
    // The closing quote must also come before '>'. For example, <img src="img/a.gif"> yields
    // img/a.gif.
    if (close == std::string::npos || close > end) continue;
    sources.push_back(html.substr(src + 1, close - src - 1));
  }
  return sources;
}

void addPicture(ArticleContent& article, const std::string& reference,
                const std::filesystem::path& file) {
  // A linear scan keeps each reference once, in order of first use.
  for (const LocalPicture& p : article.pictures) {
    if (p.reference == reference) return;
  }
  std::error_code ec;
  // A reference whose file is not a regular file goes to missingPictures instead of pictures.
  if (!std::filesystem::is_regular_file(file, ec)) {
    article.missingPictures.push_back(reference);
    return;
  }
  article.pictures.push_back({reference, file, pathToUtf8(file.filename())});
}

bool isPictureName(std::string_view name) {
  const std::string lower = lowerAscii(name);
  // The extension test ignores case, so "A.JPG" passes.
  for (std::string_view ext : {".gif", ".jpg", ".jpeg", ".png", ".webp", ".bmp"}) {
    if (lower.ends_with(ext)) return true;
  }
  return false;
}

void loadHtml(ArticleContent& article, const ArticleEntry& entry) {
  article.pageHtml = pageToUtf8(article.bytes);
  article.title = trim(between(article.pageHtml, "<title", "</title>"));
  // Without a title tag, the file stem is used, so "T.html" gives "T".
  if (article.title.empty()) article.title = pathToUtf8(entry.file.stem());
  article.bodyHtml = trim(between(article.pageHtml, "<body", "</body>"));
  const std::filesystem::path imgDir = entry.file.parent_path() / "img";
  for (const std::string& src : imageSources(article.pageHtml)) {
    if (!src.starts_with("img/")) continue;  // addresses on the web stay as they are
    const std::string name = src.substr(4);
    // The reference stays the full src ("img/a.gif"), so replacePictureSources can later find it
    // in the page.
    if (isPlainFileName(name)) addPicture(article, src, imgDir / pathFromUtf8(name));
  }
}

// A text article becomes paragraphs; a line naming a picture file of its folder, or
// a picture address, becomes that picture.
void loadText(ArticleContent& article, const ArticleEntry& entry) {
  const std::filesystem::path folder = entry.file.parent_path();
  // A text article's title is the name of its folder.
  article.title = pathToUtf8(folder.filename());
  const std::string text = textToUtf8(article.bytes);
  std::string html;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // trim also drops the '\r' of CRLF line ends.
    const std::string line = trim(std::string_view(text).substr(pos, end - pos));
    // Stepping past the newline; at the last line this passes text.size() and ends the loop.
    pos = end + 1;
    if (line.empty()) continue;
    const std::filesystem::path asPath = pathFromUtf8(line);
    std::error_code ec;
    // A line counts as a local picture only when it is an absolute path directly inside the
    // article's folder. The line itself serves as both the reference and the src.
    if (isPictureName(line) && asPath.is_absolute() && asPath.parent_path() == folder) {
      addPicture(article, line, asPath);
      html += "<p><img src=\"" + escapePublishedHtml(line) + "\" /></p>\n";
    } else if (isPictureName(line) &&
               (line.starts_with("http://") || line.starts_with("https://"))) {
      // Web picture addresses become images but are not added to pictures, so nothing is uploaded
      // for them.
      html += "<p><img src=\"" + escapePublishedHtml(line) + "\" /></p>\n";
    } else {
      // Every other line becomes an escaped paragraph of its own.
      html += "<p>" + escapePublishedHtml(line) + "</p>\n";
    }
  }
  article.bodyHtml = html;
}

}  // namespace

// Escapes &, <, > and the double quote, but not the single quote. The result fits text content and
// double-quoted attributes.
std::string escapePublishedHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<ArticleEntry> articlesToPublish(const std::filesystem::path& runDir) {
  std::vector<ArticleEntry> articles = listArticles(runDir / "html");
  sortOldestFirst(articles);
  return articles;
}

std::optional<ArticleContent> loadArticle(const ArticleEntry& entry, std::string& reason) {
  ArticleContent article;
  std::error_code ec;
  // The error_code form reports a failed check through ec instead of throwing.
  if (!std::filesystem::is_regular_file(entry.file, ec)) {
    reason = "文件不见了";
    return std::nullopt;
  }
  article.bytes = readFileBytes(entry.file);
  // An empty result is rejected whatever its cause, so empty files never reach the loaders.
  if (article.bytes.empty()) {
    reason = "文件是空的或读不出来";
    return std::nullopt;
  }
  // The hash covers the stored bytes before any conversion, so re-encoding a file with the same
  // text changes its hash.
  article.hash = md5Hex(article.bytes);
  if (entry.form == ArticleForm::Text) {
    loadText(article, entry);
  } else {
    loadHtml(article, entry);
  }
  return article;
}

std::string replacePictureSources(std::string html,
                                  const std::vector<std::pair<std::string, std::string>>& map) {
  for (const auto& [from, to] : map) {
    // Both quote styles are tried, and each one with the escaped and the raw form of the
    // reference. Text articles write escaped src values, while pages keep whatever the file holds.
    for (const char quote : {'"', '\''}) {
      const std::string needle = std::string("src=") + quote + escapePublishedHtml(from) + quote;
      const std::string plainNeedle = std::string("src=") + quote + from + quote;
      const std::string replacement = std::string("src=") + quote + escapePublishedHtml(to) + quote;
      for (const std::string& n : {needle, plainNeedle}) {
        for (std::size_t pos = html.find(n); pos != std::string::npos;
             pos = html.find(n, pos + replacement.size())) {
          html.replace(pos, n.size(), replacement);
        }
      }
    }
  }
  return html;
}

}  // namespace quillary
