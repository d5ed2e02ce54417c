#include "rewrite/translator.hpp"

#include <mutex>

#include "support/json_document.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {
std::mutex g_credentialsMutex;
TranslationCredentials g_credentials;
}  // namespace

std::string translationSignature(std::string_view appid, std::string_view q8, std::string_view salt,
                                 std::string_view key) {
  std::string material;
  material.reserve(appid.size() + q8.size() + salt.size() + key.size());
  material.append(appid).append(q8).append(salt).append(key);
  return md5Hex(material);
}

Translator::Translator(std::string endpoint, HttpRequestOptions options)
    : endpoint_(std::move(endpoint)), options_(std::move(options)) {
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

void Translator::setCredentials(std::string_view appid, std::string_view key) {
  TranslationCredentials next{std::string(appid), std::string(key)};
  std::lock_guard lock(g_credentialsMutex);
  g_credentials = std::move(next);
}

TranslationCredentials Translator::credentials() {
  std::lock_guard lock(g_credentialsMutex);
  return g_credentials;
}

std::string Translator::requestUrl(std::string_view text, std::string_view from, std::string_view to,
                                   bool keepUnreserved) const {
  // Program text is UTF-8 already: it is q8 as it stands.
  const std::string_view q8 = text;
  const TranslationCredentials pair = credentials();  // read once per request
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

std::string Translator::translate(std::string_view text, std::string_view from, std::string_view to,
                                  bool keepUnreserved) const {
  const HttpResult result = fetchText(requestUrl(text, from, to, keepUnreserved), options_);
  return translationFromReply(result.body);
}

std::string translationFromReply(std::string_view body) {
  if (body.empty()) return {};
  // The answer is UTF-8 JSON; its raw bytes are parsed, never a re-decoded text.
  JsonDocument document;
  if (!document.parse(body)) return {};
  return document.getText("trans_result[0].dst");
}

std::string Translator::translateOut(std::string_view text, std::string_view from, std::string_view to) const {
  return translate(text, from, to, true);
}

std::string Translator::translateHome(std::string_view text, std::string_view from, std::string_view to) const {
  return translate(text, from, to, false);
}

}  // namespace quillary
