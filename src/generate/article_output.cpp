/*
 * Turns a finished page into the files of one article and hands them to commitArticle.
 * writeArticle derives a file-safe stem from the title and picks a free name in the run's "html"
 * folder. It then either encodes the whole page to GBK, or, for the text form, replaces picture
 * tags with moved paths or addresses (placePictures), strips the markup (pageToPlainText) and
 * encodes the text as chosen. The helpers only build strings and move lists; nothing here touches
 * the disk except name lookups.
 */
#include "generate/article_output.hpp"

#include <system_error>

#include "generate/article_commit.hpp"
#include "generate/filter_rules.hpp"
#include "support/file_util.hpp"
#include "support/regex_matcher.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Longest name kept, in UTF-8 bytes: room for " (NNNNN)" and ".html" within the
// 255-byte file name limit. 80 Chinese characters (the default limit) fit whole.
constexpr std::size_t kMaxStemBytes = 240;

// Judged per byte, and every forbidden byte is ASCII, so bytes 0x80 and up (all of a UTF-8
// character) always pass.
bool forbiddenInName(unsigned char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

// The dot is included: "a.gif" gives ".gif"; with no dot the moved file gets a bare number.
std::string extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// Rejects empty, "." and ".." and any separator, so joining the name to "img" cannot leave that
// folder.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/") == std::string_view::npos;
}

// Takes the text after ' src="' up to the next quote; with no closing quote, the rest minus its
// last byte (the '>'). A tag without src gives empty text. ' data-src="' does not match, since a
// space must come right before "src".
std::string srcAddress(std::string_view tag) {
  static constexpr std::string_view kSrc = " src=\"";
  const std::size_t at = tag.find(kSrc);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + kSrc.size();
  const std::size_t end = tag.find('"', start);
  return std::string(
      tag.substr(start, end == std::string_view::npos ? tag.size() - start - 1 : end - start));
}

std::string removePrefix(std::string text, std::string_view prefix) {
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

std::string articleFileStem(std::string_view title) {
  // Program text is UTF-8: every byte below 0x80 is a whole character, and bytes of
  // a multi-byte character are never below 0x80, so no character loses a byte.
  std::string stem;
  stem.reserve(title.size());
  for (unsigned char c : title) {
    if (!forbiddenInName(c)) stem.push_back(static_cast<char>(c));
  }
  // Walks back from byte 240 while that byte is a continuation byte (10xxxxxx). If a 3-byte
  // character starts at 239, cut becomes 239 and the whole character is dropped.
  if (stem.size() > kMaxStemBytes) {
    std::size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  // Checked after cutting: an empty stem or one like "..." gives the untitled name.
  if (stem.find_first_not_of('.') == std::string::npos) return std::string(kUntitledName);
  return stem;
}

std::string freeArticleName(const std::filesystem::path& htmlDir, const std::string& stem,
                            std::string_view extension) {
  std::string candidate = stem;
  for (int k = 2;; ++k) {
    std::error_code ec;
    const auto target = htmlDir / pathFromUtf8(candidate + std::string(extension));
    // symlink_status makes a dangling link count as taken; a status error other than not-found
    // counts as free. With "T.html" taken, the next try is "T (2)".
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return candidate;
    candidate = stem + " (" + std::to_string(k) + ")";
  }
}

std::string pageToPlainText(std::string_view page) {
  std::string body;
  const std::size_t open = page.find("<body>");
  if (open != std::string_view::npos) {
    // 6 is the length of "<body>". Without both tags the body stays empty.
    const std::size_t start = open + 6;
    const std::size_t close = page.find("</body>", start);
    if (close != std::string_view::npos) body = std::string(page.substr(start, close - start));
  }
  // The page holds item text escaped; the text is made from it as it was before escaping.
  body = unescapeHtml(body);
  RegexMatcher matcher;
  // If the pattern does not compile, the markup stays in the text.
  if (matcher.compile(kHtmlStripPattern, body)) body = matcher.replaceAll("");
  body = collapseBlankLines(body);
  // Only one leading and one trailing line break are dropped.
  body = removePrefix(std::move(body), "\r\n");
  if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
    body.resize(body.size() - 2);
  return replaceAllExact(body, "搞笑段子", "搞笑段子\r\n");
}

std::vector<PictureMove> placePictures(std::string& page, const std::filesystem::path& runDir,
                                       const std::filesystem::path& folder) {
  std::vector<std::string> tags;
  // Tags are gathered before any replacement, because replacing rewrites the page. An "<img"
  // without a closing '>' ends the search.
  for (std::size_t pos = page.find("<img"); pos != std::string::npos;
       pos = page.find("<img", pos + 4)) {
    const std::size_t end = page.find('>', pos);
    if (end == std::string::npos) break;
    tags.push_back(page.substr(pos, end - pos + 1));
  }
  std::vector<PictureMove> moves;
  int t = 0;
  for (const std::string& tag : tags) {
    // t counts every tag, local or not. If a network tag comes first, the first local picture
    // becomes "2" plus its extension.
    ++t;
    std::string replacement;
    const std::size_t at = tag.find("img/");
    std::string name;
    if (at != std::string::npos) {
      const std::size_t start = at + 4;
      const std::size_t quote = tag.find('"', start);
      // The name runs from after "img/" to the next quote or, with none, to the tag's end minus
      // its last byte.
      name = tag.substr(start, (quote == std::string::npos ? tag.size() - 1 : quote) - start);
    }
    if (isPlainFileName(name)) {
      const auto to = folder / pathFromUtf8(std::to_string(t) + extensionOf(name));
      moves.push_back({runDir / "html" / "img" / pathFromUtf8(name), to});
      replacement = pathToUtf8(to);
    } else {
      // Network, uploaded and trailer links: the address stays on the line.
      replacement = srcAddress(tag);
    }
    // replaceAllExact replaces every occurrence of this tag's exact text.
    page = replaceAllExact(page, tag, replacement);
  }
  return moves;
}

void writeArticle(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  const std::filesystem::path htmlDir = gen.ctx.runDir() / "html";
  const std::string stem = articleFileStem(article.title);

  ArticleFiles files;
  // The HTML form keeps the page as it is, encoded to GBK, under the first free "stem.html".
  if (form.checked(ctl::OutputHtml)) {
    const std::string name = freeArticleName(htmlDir, stem, ".html");
    files.file = htmlDir / pathFromUtf8(name + ".html");
    files.bytes = toGbk(article.page);
  } else {
    const bool withPictures = !form.checked(ctl::StripPicturePaths);
    const bool gbk = form.checked(ctl::Gb2312);
    // The text form is a folder, so the free name is looked up with no extension.
    const std::string name = freeArticleName(htmlDir, stem, "");
    files.folder = htmlDir / pathFromUtf8(name);
    files.file = files.folder / pathFromUtf8(std::string(kTextArticleFile));
    // A copy is changed, so article.page keeps its tags.
    std::string page = article.page;
    // Without pictures, nothing is moved and the tags are removed as markup by pageToPlainText.
    if (withPictures) files.moves = placePictures(page, gen.ctx.runDir(), files.folder);
    const std::string text = pageToPlainText(page);
    // GB2312 is served by code page 936; UTF-8 is written without a byte-order mark.
    files.bytes = gbk ? toGbk(text) : text;
  }
  commitArticle(gen, article, files);
}

}  // namespace quillary
