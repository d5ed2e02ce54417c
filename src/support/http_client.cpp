#include "support/http_client.hpp"

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "support/regex_matcher.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

constexpr const char* kErrUrl = "701 解析URL地址失败!";
constexpr const char* kErrSession = "702 创建WinHttp会话失败!";
constexpr const char* kErrSend = "711 发送请求失败!";
constexpr const char* kErrNoResponse = "712 服务器未响应!";
constexpr const char* kErrRead = "713 读取数据失败!";

// Only the first 1024 bytes of a page are searched for its charset.
constexpr std::size_t kCharsetWindow = 1024;
constexpr long kMaxRedirects = 10;

enum class Flavour { Text, Bytes };

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* methodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Head:
      return "HEAD";
    case HttpMethod::Put:
      return "PUT";
    case HttpMethod::Options:
      return "OPTIONS";
    case HttpMethod::Delete:
      return "DELETE";
    case HttpMethod::Trace:
      return "TRACE";
    case HttpMethod::Connect:
      return "CONNECT";
    case HttpMethod::Patch:
      return "PATCH";
    default:
      return "GET";  // also a code outside the list
  }
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The caller's cookie text with every "Cookie:" taken out (one pass, any case) and
// without line breaks, which would otherwise smuggle extra headers into the request.
std::string cleanCookies(std::string_view cookies) {
  static constexpr std::string_view kTag = "cookie:";
  std::string out;
  out.reserve(cookies.size());
  for (std::size_t i = 0; i < cookies.size();) {
    if (i + kTag.size() <= cookies.size()) {
      bool same = true;
      for (std::size_t k = 0; k < kTag.size() && same; ++k)
        same = foldAscii(cookies[i + k]) == kTag[k];
      if (same) {
        i += kTag.size();
        continue;
      }
    }
    if (cookies[i] != '\r' && cookies[i] != '\n') out.push_back(cookies[i]);
    ++i;
  }
  return std::string(trimBlanks(out));
}

// True when libcurl can split the URL into an http or https address with a host.
bool splittableUrl(const std::string& url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7F) return false;
  }
  CURLU* handle = curl_url();
  if (!handle) return false;
  bool ok = false;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string s = lowerAscii(scheme);
      ok = (s == "http" || s == "https") && host[0] != '\0';
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return ok;
}

struct Transfer {
  std::string body;
  std::string headers;     // the last response's header lines, each ending "\r\n"
  std::string statusLine;  // its first line
  std::size_t cap = 0;
  bool capExceeded = false;
  bool gotResponse = false;
  bool aborted = false;
  const std::function<bool()>* shouldAbort = nullptr;
  // Last time anything moved either way; a phase ends in a time-out once nothing
  // has moved for the phase's limit.
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t uploaded = 0;
  void touch() { lastActivity = std::chrono::steady_clock::now(); }

  bool abortRequested() {
    if (aborted) return true;
    if (shouldAbort && *shouldAbort) {
      try {
        aborted = (*shouldAbort)();
      } catch (...) {
        aborted = true;
      }
    }
    return aborted;
  }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  if (len > t->cap || t->body.size() > t->cap - len) {
    t->capExceeded = true;
    return 0;
  }
  t->touch();
  try {
    t->body.append(data, len);
  } catch (...) {
    t->capExceeded = true;
    return 0;
  }
  return len;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  t->touch();
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      // A new response (after a redirect or an interim 1xx) replaces the last one.
      t->headers.clear();
      t->statusLine.assign(line);
      t->gotResponse = true;
    }
    if (!line.empty()) t->headers.append(line).append("\r\n");
  } catch (...) {
    return 0;
  }
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (ulnow != t->uploaded) {
    t->uploaded = ulnow;
    t->touch();
  }
  return t->abortRequested() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Decodes bytes in the named charset to UTF-8; nothing when iconv does not know it.
std::optional<std::string> decodeCharset(std::string_view bytes, std::string_view charset) {
  std::string name = lowerAscii(charset);
  // Pages labelled with the narrow Chinese sets are written in GBK in practice.
  if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "gb_2312-80" ||
      name == "csgb2312" || name == "chinese" || name == "iso-ir-58" || name == "cp936" ||
      name == "windows-936") {
    name = "GB18030";
  }
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  std::vector<char> buffer(16384);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer.data();
    std::size_t oLeft = buffer.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer.data(), buffer.size() - oLeft);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // A byte that is not part of a character of that charset.
    out.append("\xEF\xBF\xBD");
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// The page's text: decoded from the charset its meta tag names within the first
// 1024 bytes; without one, UTF-8 when it is valid UTF-8 and GB18030 otherwise, so
// the text is always valid program text.
std::string pageText(const std::string& body) {
  if (body.empty()) return {};
  const std::string head = fromGbk(std::string_view(body).substr(0, kCharsetWindow));
  RegexMatcher matcher;
  if (matcher.compile("<meta.+?charset=[^\\w]?([-\\w]+)", head, {.global = false}) &&
      matcher.matchCount() > 0) {
    const std::string charset = matcher.subMatchText(1, 1);
    if (!charset.empty()) {
      if (auto text = decodeCharset(body, charset)) return *std::move(text);
    }
  }
  return decodeUndeclared(body).text;
}

struct Timeouts {
  long connectSeconds;
  long stallSeconds;
};

Timeouts timeoutsFor(Flavour flavour, int seconds) {
  if (flavour == Flavour::Text) {
    const long t = seconds < 1 ? 30 : seconds;
    return {t, t};
  }
  // -1 keeps the classic request object's own limits: 60 s to connect, 30 s per exchange.
  if (seconds == -1) return {60, 30};
  const long t = seconds <= 0 ? 15 : seconds;
  return {t, t};
}

// What one request sends, worked out once from its options.
struct RequestPlan {
  HttpMethod method = HttpMethod::Get;
  bool isPost = false;
  bool isHead = false;
  std::string body;
  bool sendsBody = false;
};

RequestPlan planRequest(const HttpRequestOptions& options) {
  RequestPlan plan;
  const auto code = static_cast<int>(options.method);
  plan.method =
      (code >= 0 && code <= static_cast<int>(HttpMethod::Patch)) ? options.method : HttpMethod::Get;
  plan.isPost = plan.method == HttpMethod::Post;
  plan.isHead = plan.method == HttpMethod::Head;
  plan.body = !options.bodyBytes.empty() ? options.bodyBytes : toGbk(options.bodyText);
  plan.sendsBody = !plan.isHead && (plan.isPost || !plan.body.empty());
  return plan;
}

// The header set of each flavour, and nothing libcurl would add on its own.
std::vector<std::string> headerLines(Flavour flavour, const std::string& url,
                                     const HttpRequestOptions& options, const RequestPlan& plan) {
  static constexpr const char* kFormType = "Content-Type: application/x-www-form-urlencoded";
  std::vector<std::string> lines;
  if (flavour == Flavour::Text) {
    lines.emplace_back(
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
    lines.emplace_back("Accept: text/html, application/xhtml+xml, */*");
    lines.emplace_back("Accept-Encoding: identity");
    lines.emplace_back("Accept-Language: zh-cn");
    if (plan.isPost) lines.emplace_back(kFormType);
    lines.emplace_back("Cache-Control: no-cache");
  } else {
    lines.emplace_back("Accept: */*");
    lines.emplace_back("Referer: " + url);
    lines.emplace_back("Accept-Language: zh-cn");
    lines.emplace_back("User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    if (plan.isPost) lines.emplace_back(kFormType);
    if (options.cookies) {
      const std::string cookie = cleanCookies(*options.cookies);
      if (!cookie.empty()) lines.emplace_back("Cookie: " + cookie);
    }
  }
  if (plan.sendsBody && !plan.isPost) lines.emplace_back("Content-Type:");
  lines.emplace_back("Expect:");
  return lines;
}

std::unique_ptr<curl_slist, SlistDeleter> headerList(const std::vector<std::string>& lines) {
  std::unique_ptr<curl_slist, SlistDeleter> list;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return nullptr;
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

void configure(CURL* h, const std::string& url, const RequestPlan& plan, curl_slist* headers,
               Transfer& transfer, const Timeouts& limits) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  const curl_off_t capForCurl = transfer.cap > static_cast<std::size_t>(LLONG_MAX)
                                    ? LLONG_MAX
                                    : static_cast<curl_off_t>(transfer.cap);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, capForCurl);

  if (plan.isHead) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (plan.isPost) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  }
  if (plan.sendsBody) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, plan.body.c_str());
  }
  if (!plan.isPost && !plan.isHead && (plan.method != HttpMethod::Get || plan.sendsBody)) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodName(plan.method));
  }
}

// Drives the transfer through the multi interface, so the stop hook is polled even
// while nothing moves. Past the connect phase (bounded by libcurl), each phase may
// stay silent for at most the limit; a slow but moving download is never cut off.
CURLcode runTransfer(CURLM* multi, CURL* h, Transfer& transfer, const Timeouts& limits) {
  const auto stallLimit = std::chrono::seconds(limits.stallSeconds);
  const auto started = std::chrono::steady_clock::now();
  const auto connectLimit = std::chrono::seconds(limits.connectSeconds + 1);
  bool connected = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) return msg->data.result;
    }
    if (transfer.abortRequested()) return CURLE_ABORTED_BY_CALLBACK;
    if (!connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      // Past the connect limit without a sign of connection, stall timing starts anyway.
      if (pretransfer > 0 || std::chrono::steady_clock::now() - started > connectLimit) {
        connected = true;
        transfer.touch();
      }
    } else if (std::chrono::steady_clock::now() - transfer.lastActivity > stallLimit) {
      return CURLE_OPERATION_TIMEDOUT;
    }
    if (curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
  }
}

// Which failure text a transfer that ended without an answer gets: the request did
// not go out whole, or it did and nothing came back.
const char* failureWithoutAnswer(CURL* h, CURLcode code, const RequestPlan& plan) {
  curl_off_t connectUs = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs);
  curl_off_t sent = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
  const bool connected = connectUs > 0;
  const bool bodySent = !plan.sendsBody || sent >= static_cast<curl_off_t>(plan.body.size());
  const bool waitedForAnswer = connected && bodySent && code != CURLE_SEND_ERROR &&
                               code != CURLE_COULDNT_CONNECT && code != CURLE_COULDNT_RESOLVE_HOST;
  return waitedForAnswer ? kErrNoResponse : kErrSend;
}

// Fills the result from the finished transfer. False when there is no body to
// decode (a failure or an abort).
bool takeOutcome(Flavour flavour, CURL* h, CURLcode code, Transfer& transfer,
                 const RequestPlan& plan, HttpResult& result) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.gotResponse) {
    result.statusCode = static_cast<int>(status);
    const std::size_t space = transfer.statusLine.find(' ');
    if (space != std::string::npos) {
      result.statusText =
          std::string(trimBlanks(std::string_view(transfer.statusLine).substr(space + 1)));
    }
    result.rawHeaders = std::move(transfer.headers);
  }
  if (code == CURLE_OK) {
    result.body = std::move(transfer.body);
    return true;
  }
  if (transfer.aborted || code == CURLE_ABORTED_BY_CALLBACK) {
    result.aborted = true;
    return false;
  }
  if (transfer.capExceeded || code == CURLE_FILESIZE_EXCEEDED) {
    result.errorText = kErrRead;
    return false;
  }
  if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    result.errorText = kErrUrl;
    return false;
  }
  if (transfer.gotResponse) {
    // The answer broke off: the text call keeps what was read, the bytes call nothing.
    // The status line read after the body replaces the read error's text; `complete`
    // still tells the break.
    result.errorText = result.statusText.empty() ? std::string(kErrRead) : result.statusText;
    result.complete = false;
    if (flavour == Flavour::Text) result.body = std::move(transfer.body);
    return true;
  }
  result.errorText = failureWithoutAnswer(h, code, plan);
  return false;
}

HttpResult perform(Flavour flavour, const std::string& url, const HttpRequestOptions& options) {
  HttpResult result;
  if (!splittableUrl(url)) {
    result.errorText = kErrUrl;
    return result;
  }
  initCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.errorText = kErrSession;
    return result;
  }
  const RequestPlan plan = planRequest(options);
  const auto headers = headerList(headerLines(flavour, url, options, plan));
  if (!headers) {
    result.errorText = "710 设置协议头失败!";
    return result;
  }
  Transfer transfer;
  transfer.cap = options.maxResponseBytes;
  transfer.shouldAbort = &options.shouldAbort;
  const Timeouts limits = timeoutsFor(flavour, options.timeoutSeconds);
  configure(easy.get(), url, plan, headers.get(), transfer, limits);

  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  if (!transfer.abortRequested()) {
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
      result.errorText = kErrSession;
      return result;
    }
    code = runTransfer(multi.get(), easy.get(), transfer, limits);
    curl_multi_remove_handle(multi.get(), easy.get());
  }
  if (takeOutcome(flavour, easy.get(), code, transfer, plan, result) && flavour == Flavour::Text) {
    result.text = pageText(result.body);
  }
  return result;
}

HttpResult safePerform(Flavour flavour, const std::string& url, const HttpRequestOptions& options) {
  try {
    return perform(flavour, url, options);
  } catch (...) {
    HttpResult failed;
    failed.errorText = kErrSend;
    return failed;
  }
}

}  // namespace

HttpResult fetchText(const std::string& url, const HttpRequestOptions& options) {
  return safePerform(Flavour::Text, url, options);
}

HttpResult fetchBytes(const std::string& url, const HttpRequestOptions& options) {
  return safePerform(Flavour::Bytes, url, options);
}

}  // namespace quillary
