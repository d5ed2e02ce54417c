#pragma once
// The client of the general translation API: one signed GET per call, the answer's
// "trans_result[0].dst" as the result. It neither paces nor retries; every failure
// is an empty text. Its caller (the round-trip rewriter) paces the requests.
#include <string>
#include <string_view>

#include "support/http_client.hpp"

namespace quillary {

// The service's appid and secret key. The key only enters the signature; it is
// never sent, logged or shown.
struct TranslationCredentials {
  std::string appid;
  std::string key;
};

inline constexpr std::string_view kTranslatePath = "/api/trans/vip/translate";
// Fixed salt: the same text always gets the same signature.
inline constexpr std::string_view kTranslationSalt = "5381";

// md5Hex of appid + q8 + salt + key, q8 being the text's UTF-8 bytes, unencoded.
// The translated text in a reply body; empty for an error reply or anything unreadable.
std::string translationFromReply(std::string_view body);

std::string translationSignature(std::string_view appid, std::string_view q8, std::string_view salt,
                                 std::string_view key);

class Translator {
 public:
  // endpoint: scheme, host and port of the service (ServiceSettings::translateEndpoint).
  // options: passed to fetchText as they are (a job passes its abort-on-stop options).
  explicit Translator(std::string endpoint, HttpRequestOptions options = {});

  // The one current pair of the process, replaced whole; requests read it once.
  static void setCredentials(std::string_view appid, std::string_view key);
  static TranslationCredentials credentials();

  // Leaves Chinese or goes on to a third language: q keeps the unreserved characters.
  std::string translateOut(std::string_view text, std::string_view from = "auto",
                           std::string_view to = "en") const;
  // Returns to Chinese: q has every byte percent-encoded.
  std::string translateHome(std::string_view text, std::string_view from = "auto",
                            std::string_view to = "zh") const;

  // The request URL for the given text and languages with the current pair.
  std::string requestUrl(std::string_view text, std::string_view from, std::string_view to,
                         bool keepUnreserved) const;

 private:
  std::string translate(std::string_view text, std::string_view from, std::string_view to,
                        bool keepUnreserved) const;

  std::string endpoint_;
  HttpRequestOptions options_;
};

}  // namespace quillary
