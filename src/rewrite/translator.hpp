#pragma once
// The client of the general translation API: one signed GET per call. The provider
// translates each line of q apart and answers one "trans_result" entry per line; the
// result joins them with the input's own line breaks. It neither paces nor retries:
// its caller (the translation engine) does both, and learns from the answer why a
// request failed.
#include <optional>
#include <string>
#include <string_view>

#include "rewrite/translation_failure.hpp"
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
std::string translationSignature(std::string_view appid, std::string_view q8, std::string_view salt,
                                 std::string_view key);

// One request's outcome: the translation, or why there is none.
struct TranslationAnswer {
  std::string text;
  std::optional<TranslationFailure> failure;
  bool ok() const { return !failure; }
};

// What a reply body to a request for q8 says: its lines joined with q8's line breaks,
// or the failure it reports (an error code, or a body that cannot be read).
TranslationAnswer translationFromReply(std::string_view q8, std::string_view body);

// The text the request carries: program text up to its first NUL, as the conversion
// to UTF-8 of a terminated string reads it. Signature and q are both made from it.
std::string_view requestText(std::string_view text);

class Translator {
 public:
  // endpoint: scheme, host and port of the service (ServiceSettings::translateEndpoint).
  // credentials: the pair this translator signs with (the form's or the run's own;
  // nothing of it is kept beyond the translator).
  // options: passed to fetchText as they are (a job passes its abort-on-stop options).
  Translator(std::string endpoint, TranslationCredentials credentials,
             HttpRequestOptions options = {});

  const TranslationCredentials& credentials() const { return credentials_; }

  // Sends one request and reads the whole answer.
  TranslationAnswer send(std::string_view text, std::string_view from, std::string_view to,
                         bool keepUnreserved) const;

  // Leaves Chinese or goes on to a third language: q keeps the unreserved characters.
  // Empty on any failure.
  std::string translateOut(std::string_view text, std::string_view from = "auto",
                           std::string_view to = "en") const;
  // Returns to Chinese: q has every byte percent-encoded. Empty on any failure.
  std::string translateHome(std::string_view text, std::string_view from = "auto",
                            std::string_view to = "zh") const;

  // The request URL for the given text and languages with the current pair.
  std::string requestUrl(std::string_view text, std::string_view from, std::string_view to,
                         bool keepUnreserved) const;

 private:
  std::string endpoint_;
  TranslationCredentials credentials_;
  HttpRequestOptions options_;
};

}  // namespace quillary
