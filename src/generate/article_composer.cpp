/*
 * Builds an article's HTML page. It fills fixed templates by placeholder substitution and collects
 * picture and joke fragments into the article's blocks. It sets the title from the form's settings
 * and trims it, and it can append a quiz picture whose number is drawn against the count the
 * picture host announces.
 */
#include "generate/article_composer.hpp"

#include "core/picture_host.hpp"
#include "generate/filter_rules.hpp"
#include "generate/setting_values.hpp"
#include "support/http_client.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

bool matchesAt(std::string_view text, std::size_t pos, std::string_view word) {
  // Guards the tail: a word longer than what remains after pos cannot match.
  if (word.size() > text.size() - pos) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (foldAscii(text[pos + k]) != foldAscii(word[k])) return false;
  }
  return true;
}

}  // namespace

std::string fillTemplate(std::string_view tmpl, std::initializer_list<TemplatePair> pairs) {
  std::string out;
  out.reserve(tmpl.size() + 256);
  std::size_t pos = 0;
  // At each position the pairs are tried in order and the first match wins. Matching folds ASCII
  // case, and inserted values are never scanned again. Example: "a标题b" with {"标题","X"} gives
  // "aXb".
  while (pos < tmpl.size()) {
    bool replaced = false;
    for (const auto& [placeholder, value] : pairs) {
      if (!placeholder.empty() && matchesAt(tmpl, pos, placeholder)) {
        out.append(value);
        pos += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(tmpl[pos++]);
  }
  return out;
}

void setTitleFromPicture(Generation& gen, WorkingArticle& article, std::string_view caption) {
  // Replaces any earlier title and shows the new one on the hint label.
  article.title = gen.form().text(ctl::TitlePrefix) + std::string(caption);
  gen.form().setText(ctl::GenerateHint, "生成文章：" + article.title);
}

void setTitleFromJoke(Generation& gen, WorkingArticle& article, std::string_view jokeTextRead) {
  // A title that is already set, such as one from a picture, is kept.
  if (!article.title.empty()) return;
  const std::string prefix = gen.form().text(ctl::TitlePrefix);
  article.title = prefix + applyFilterRules(gen.form(), firstCharacters(jokeTextRead, 80));
}

std::string pictureFragment(Generation& gen, WorkingArticle& article, int i,
                            std::string_view caption, std::string_view link) {
  std::string cleaned = rewriteIfOn(gen, stripNumbering(caption));
  std::string text = cleaned;
  // The number prefix has "[num]" replaced by i: "第[num]张：" with i 3 gives "第3张：". The returned
  // caption leaves the prefix out.
  if (gen.form().checked(ctl::NumberGifs)) {
    text =
        replaceAllExact(gen.form().text(ctl::NumberPrefix), "[num]", std::to_string(i)) + cleaned;
  }
  article.pictureBlock += "\r\n";
  article.pictureBlock += fillTemplate(
      kPictureTemplate, {{"gif内容", escapeHtml(text)}, {"urlgif", escapeHtml(link, true)}});
  return cleaned;
}

std::string numberedJoke(int i, std::string_view text) {
  // i 2 and "abc" give "2.abc"; every "搞笑段子" in the result is dropped.
  return replaceAllExact(std::to_string(i) + "." + std::string(text), "搞笑段子", "");
}

std::string jokeText(Generation& gen, int i, std::string_view text) {
  return rewriteIfOn(gen, numberedJoke(i, text));
}

void jokeFragment(WorkingArticle& article, std::string_view n, std::string_view link) {
  article.jokeBlock += fillTemplate(
      kJokeTemplate, {{"段子内容", escapeHtml(n)}, {"urljpg", escapeHtml(link, true)}});
}

void plainJokeFragment(WorkingArticle& article, std::string_view n) {
  article.jokeBlock += "<p>";
  article.jokeBlock += escapeHtml(n);
  article.jokeBlock += "</p>\r\n";
}

std::string quizPictureUrl(std::string_view linkEndpoint, std::int32_t r) {
  // Packs the number's four bytes low byte first; the key of those bytes names the picture file.
  const auto u = static_cast<std::uint32_t>(r);
  const char bytes[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                         static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff)};
  return std::string(linkEndpoint) + "/img/zhili/" + itemKey(std::string_view(bytes, 4)) + ".jpg";
}

void composePage(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  // Item text comes from outside (a material service, file names): it is text, never markup.
  const std::string title = escapeHtml(article.title);
  const std::string heading = "<div>" + title + "</div>";
  const std::string hint = "<p>" + form.text(ctl::JokeHint) + "</p>";
  // The hint line is filled in the same pass, so a caption or joke that happens to
  // read "<p>搞笑段子</p>" keeps its text.
  article.page = fillTemplate(kPageTemplate, {{"标题", title},
                                              {"gifneirong", article.pictureBlock},
                                              {"duanzi", article.jokeBlock},
                                              {"<div></div>", heading},
                                              {"<p>搞笑段子</p>", hint}});
  // Sources that start with "//" are given an explicit http scheme.
  article.page = replaceAllExact(article.page, "src=\"//", "src=\"http://");

  if (form.checked(ctl::QuizPicture)) {
    const std::string& endpoint = gen.ctx.services().linkEndpoint;
    const HttpResult answer = fetchText(endpoint + "/img/zhili/num.txt", gen.ctx.httpOptions());
    // The fetch aborts on a stop, so the stop is checked before its answer is used.
    gen.ctx.checkStop();
    // An error page is no count, even when its text starts with digits.
    const long long k = answer.ok2xx() ? parseInteger(answer.text) : 0;
    gen.random.reseedRandom();
    const long long r = gen.random.randomInRange(1, k);
    const std::string url = quizPictureUrl(endpoint, static_cast<std::int32_t>(r));
    article.page += fillTemplate(kClosingTemplate, {{"gif内容", kQuizCaption}, {"urlgif", url}});
  }

  const long long limit = readInteger(form, ctl::TitleMaxChars);
  // A limit of zero or less gives maxChars 0. A positive limit cuts only a title that is longer
  // than it.
  const std::size_t maxChars = limit > 0 ? static_cast<std::size_t>(limit) : 0;
  if (limit < 0 || characterCount(article.title) > maxChars) {
    article.title = firstCharacters(article.title, maxChars);
  }
}

void previewQuizPicture(const std::string& linkEndpoint, RandomSource& random,
                        const std::function<void(const std::string&)>& openUrl) {
  // Draws from the fixed count, 1 to 86, without asking the host.
  const long long n = random.randomInRange(1, kQuizPictureCount);
  // openUrl may be empty, and then nothing is opened.
  if (openUrl) openUrl(quizPictureUrl(linkEndpoint, static_cast<std::int32_t>(n)));
}

}  // namespace quillary
