/*
 * Builds the signed GET URL for one request, fetches it and turns the reply into a
 * TranslationAnswer. A transport error, a non-2xx status, an error_code, an unreadable body or an
 * entry count that matches no line count becomes a failure. Otherwise the trans_result lines are
 * rejoined in the input's shape. translateOut and translateHome differ only in how q is encoded.
 */
#include "rewrite/translator.hpp"

#include <algorithm>

#include "rewrite/translated_lines.hpp"
#include "support/json_document.hpp"
#include "support/text_codec.hpp"

namespace quillary {

// The signature covers the raw q8, not its encoded form, so the choice of encoding does not change
// it.
std::string translationSignature(std::string_view appid, std::string_view q8, std::string_view salt,
                                 std::string_view key) {
  std::string material;
  material.reserve(appid.size() + q8.size() + salt.size() + key.size());
  material.append(appid).append(q8).append(salt).append(key);
  return md5Hex(material);
}

Translator::Translator(std::string endpoint, TranslationCredentials credentials,
                       HttpRequestOptions options)
    : endpoint_(std::move(endpoint)),
      credentials_(std::move(credentials)),
      options_(std::move(options)) {
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

// With no NUL, find returns npos, and substr then keeps the whole text.
std::string_view requestText(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string Translator::requestUrl(std::string_view text, std::string_view from,
                                   std::string_view to, bool keepUnreserved) const {
  // Program text is UTF-8 already: it is q8 as it stands, up to a NUL.
  const std::string_view q8 = requestText(text);
  const TranslationCredentials& pair = credentials_;
  const std::string sign = translationSignature(pair.appid, q8, kTranslationSalt, pair.key);
  std::string url = endpoint_;
  url.append(kTranslatePath);
  url.append("?q=").append(urlEncode(q8, keepUnreserved));
  url.append("&from=").append(from);
  url.append("&to=").append(to);
  // A real appid is digits and passes unchanged; anything else typed into the box
  // must not be able to add or alter query parameters.
  url.append("&appid=").append(urlEncode(pair.appid, true));
  url.append("&salt=").append(kTranslationSalt);
  url.append("&sign=").append(sign);
  url.append("&action=0&tts=1&dict=1");
  return url;
}

TranslationAnswer Translator::send(std::string_view text, std::string_view from,
                                   std::string_view to, bool keepUnreserved) const {
  const std::string_view q8 = requestText(text);
  // q8 is passed on rather than text, so the signature and the parsed reply both use the same
  // bytes.
  const HttpResult result = fetchText(requestUrl(q8, from, to, keepUnreserved), options_);
  // Status 0 is taken to mean no reply arrived; it is reported with the client's error text.
  if (result.statusCode == 0) return {{}, transportFailure(result.errorText)};
  if (!result.ok2xx()) return {{}, failureForHttpStatus(result.statusCode)};
  return translationFromReply(q8, result.body);
}

TranslationAnswer translationFromReply(std::string_view q8, std::string_view body) {
  // The answer is UTF-8 JSON; its raw bytes are parsed, never a re-decoded text.
  JsonDocument document;
  if (body.empty() || !document.parse(body)) return {{}, unreadableReplyFailure()};
  if (document.exists("error_code")) {
    return {{}, failureForErrorCode(document.getText("error_code"), document.getText("error_msg"))};
  }
  std::vector<std::string> lines;
  const int entries = document.count("trans_result");
  // A negative count is clamped to zero for reserve, and the loop then runs no times.
  lines.reserve(static_cast<std::size_t>(std::max(entries, 0)));
  for (int i = 0; i < entries; ++i) {
    lines.push_back(document.getText("trans_result[" + std::to_string(i) + "].dst"));
  }
  std::optional<std::string> joined = joinTranslatedLines(q8, lines);
  // An empty result for a non-empty q8 is treated as a reply without translations, not as an empty
  // translation.
  if (!joined || (joined->empty() && !q8.empty())) return {{}, unreadableReplyFailure()};
  return {std::move(*joined), std::nullopt};
}

std::string Translator::translateOut(std::string_view text, std::string_view from,
                                     std::string_view to) const {
  return send(text, from, to, true).text;
}

std::string Translator::translateHome(std::string_view text, std::string_view from,
                                      std::string_view to) const {
  return send(text, from, to, false).text;
}

}  // namespace quillary
