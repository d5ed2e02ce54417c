#pragma once
// The program's only way to the network: blocking requests over libcurl, one easy
// handle per call, callable from any thread. Neither call looks at the status:
// an error page's body is returned like any other. Neither throws.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quillary {

// The request method by its code; a code outside the list sends GET.
enum class HttpMethod : int { Get = 0, Post, Head, Put, Options, Delete, Trace, Connect, Patch };

inline constexpr std::size_t kDefaultMaxResponseBytes = 64u << 20;

struct HttpRequestOptions {
  HttpMethod method = HttpMethod::Get;
  std::string bodyText;                // UTF-8; sent as its GBK bytes
  std::string bodyBytes;               // sent instead of bodyText when not empty
  std::optional<std::string> cookies;  // fetchBytes only: the "Cookie" header
  int timeoutSeconds = 0;              // per phase; 0 picks the default (30 s text, 15 s bytes)
  // Polled while the transfer runs; returning true aborts it at once (empty result).
  std::function<bool()> shouldAbort;
  // A larger response is a failure with an empty result.
  std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
};

struct HttpResult {
  std::string body;        // response body bytes; empty on failure
  std::string text;        // fetchText: the body as program text (valid UTF-8, see pageText)
  std::string statusText;  // e.g. "200 OK"
  int statusCode = 0;      // numeric status; 0 when no response
  std::string rawHeaders;  // one per line, each ending "\r\n"
  std::string errorText;  // fetchText: "711 发送请求失败!" and the like; the status text after a
                          // broken read
  bool aborted = false;  // shouldAbort ended the transfer
  bool complete = true;  // false when the body broke off (fetchText keeps what arrived)
  bool ok2xx() const { return statusCode >= 200 && statusCode < 300; }
};

HttpResult fetchText(const std::string& url, const HttpRequestOptions& options = {});
HttpResult fetchBytes(const std::string& url, const HttpRequestOptions& options = {});

}  // namespace quillary
