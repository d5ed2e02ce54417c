/*
 * Checks the HTTP client's fetchText and fetchBytes against two local servers. CaptureServer is a
 * minimal socket listener that stores each raw request so tests can compare the request line,
 * header names in order, header values and body bytes. HttpClientTest instead uses a LocalServer
 * with httplib routes for error pages, redirects, pages in several charsets, and stalled, cut-off
 * and oversized responses. The fixture's Gate holds the stalling routes until teardown, while its
 * entered promise and hits counter show whether a request reached the server.
 */
#include "support/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/gate.hpp"
#include "common/local_server.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {
using testing::Gate;

using testing::LocalServer;

// A bare HTTP/1.1 listener that keeps every request exactly as it arrived, so that
// header order and spelling can be checked; it answers each with a fixed response.
class CaptureServer {
 public:
  // Binding to port 0 lets the system choose a free loopback port, which getsockname then reads
  // back for url and baseUrl.
  CaptureServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    // The serving thread starts only after listen, so a client that connects right after
    // construction is queued rather than refused.
    thread_ = std::thread([this] { serve(); });
  }
  // shutdown makes the blocked accept4 fail so serve returns, and the socket is closed only after
  // join, once the thread no longer uses it.
  ~CaptureServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Has no path at all, which the first header test uses to check that '/' is requested.
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy taken under the lock, since the serving thread may still be appending.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time: it reads one request, records it, sends the fixed 'ok' reply
  // and closes. Each client call therefore shows up as one stored request.
  void serve() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string raw;
      char buf[4096];
      std::size_t headerEnd = std::string::npos;
      std::size_t want = 0;
      // Reads until the blank line after the headers has arrived, then until Content-Length more
      // bytes have. A peer that closes or errors ends the read early, and whatever arrived is
      // still stored.
      for (;;) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos) {
          headerEnd = raw.find("\r\n\r\n");
          if (headerEnd == std::string::npos) continue;
          // Example: a blank line found at index 100 with Content-Length 10 gives headerEnd 104
          // and want 114.
          headerEnd += 4;
          want = headerEnd + contentLength(raw.substr(0, headerEnd));
        }
        if (raw.size() >= want) break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(raw);
      }
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  // A request without Content-Length is taken to have no body.
  static std::size_t contentLength(const std::string& head) {
    for (const auto& [name, value] : headerLines(head)) {
      if (name == "content-length") return std::stoul(value);
    }
    return 0;
  }

 public:
  // Header lines after the request line: lower-case name and trimmed value, in order.
  static std::vector<std::pair<std::string, std::string>> headerLines(const std::string& request) {
    std::vector<std::pair<std::string, std::string>> out;
    // Parsing starts after the request line's CRLF.
    std::size_t pos = request.find("\r\n");
    while (pos != std::string::npos) {
      pos += 2;
      const std::size_t end = request.find("\r\n", pos);
      // An empty line ends the headers, and a head with no further CRLF stops there too.
      if (end == std::string::npos || end == pos) break;
      const std::string line = request.substr(pos, end - pos);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Only leading spaces of the value are removed. A line without a colon gives its whole text
      // as the name and an empty value.
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      out.emplace_back(name, value);
      pos = end;
    }
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Guards requests_, which the serving thread writes and the test thread reads.
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

std::vector<std::string> headerNames(const std::string& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : CaptureServer::headerLines(request)) names.push_back(name);
  return names;
}

std::string headerValue(const std::string& request, const std::string& name) {
  for (const auto& [n, value] : CaptureServer::headerLines(request)) {
    if (n == name) return value;
  }
  return "<none>";
}

std::string requestLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// The body is everything after the first blank line; with no blank line the body is empty.
std::string requestBody(const std::string& request) {
  const std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? "" : request.substr(end + 4);
}

TEST(HttpClientHeaders, FetchTextSendsItsHeaderSetInOrder) {
  CaptureServer server;
  const HttpResult get = fetchText(server.baseUrl());  // no path: "/" is requested
  EXPECT_EQ(get.text, "ok");
  EXPECT_EQ(get.statusText, "200 OK");
  HttpRequestOptions post;
  post.method = HttpMethod::Post;
  // Mixed Chinese and ASCII form text, so the check can see whether the body is converted before
  // sending.
  post.bodyText = "标题=中文&x=1";
  EXPECT_EQ(fetchText(server.url("/api/getgif?a=1"), post).text, "ok");
  HttpRequestOptions emptyPost;
  emptyPost.method = HttpMethod::Post;
  // A POST with no body text at all.
  fetchText(server.url("/empty"), emptyPost);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requestLine(requests[0]), "GET / HTTP/1.1");
  // A GET carries no content headers, and its header set and order are fixed.
  EXPECT_EQ(headerNames(requests[0]),
            (std::vector<std::string>{"host", "user-agent", "accept", "accept-encoding",
                                      "accept-language", "cache-control"}));
  EXPECT_EQ(headerValue(requests[0], "user-agent"),
            "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(headerValue(requests[0], "accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(headerValue(requests[0], "accept-encoding"), "identity");
  EXPECT_EQ(headerValue(requests[0], "accept-language"), "zh-cn");
  EXPECT_EQ(headerValue(requests[0], "cache-control"), "no-cache");

  EXPECT_EQ(requestLine(requests[1]), "POST /api/getgif?a=1 HTTP/1.1");
  // For POST, content-type comes before cache-control and content-length comes last.
  EXPECT_EQ(headerNames(requests[1]),
            (std::vector<std::string>{"host", "user-agent", "accept", "accept-encoding",
                                      "accept-language", "content-type", "cache-control",
                                      "content-length"}));
  EXPECT_EQ(headerValue(requests[1], "content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requestBody(requests[1]), toGbk("标题=中文&x=1"));  // the body goes out as GBK
  // The length counts the GBK bytes, not the UTF-8 bytes of bodyText.
  EXPECT_EQ(headerValue(requests[1], "content-length"),
            std::to_string(toGbk(post.bodyText).size()));

  EXPECT_EQ(requestLine(requests[2]), "POST /empty HTTP/1.1");
  EXPECT_EQ(headerValue(requests[2], "content-length"), "0");
  // A body-less POST still sends Content-Length 0 and no Expect header.
  EXPECT_EQ(headerValue(requests[2], "expect"), "<none>");
}

TEST(HttpClientHeaders, FetchBytesSendsRefererAndCleanedCookie) {
  CaptureServer server;
  const std::string url = server.url("/img/a.gif?x=1&y=%E4");
  HttpRequestOptions get;
  // The cookie text carries 'Cookie:' prefixes in two spellings and a CR LF followed by more text.
  get.cookies = "Cookie: sid=1; COOKIE:lang=zh\r\nX-Evil: 1";
  EXPECT_EQ(fetchBytes(url, get).body, "ok");

  HttpRequestOptions upload;
  upload.method = HttpMethod::Post;
  upload.bodyText = "ignored";
  upload.bodyBytes = std::string("\x89PNG\0\x01", 6);
  EXPECT_EQ(fetchBytes(server.url("/geturl?file=a.jpg"), upload).statusCode, 200);

  HttpRequestOptions textBody;
  textBody.method = HttpMethod::Post;
  textBody.bodyText = "图片";
  fetchBytes(server.url("/t"), textBody);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The query is sent as given, with its existing percent escape left alone.
  EXPECT_EQ(requestLine(requests[0]), "GET /img/a.gif?x=1&y=%E4 HTTP/1.1");
  EXPECT_EQ(headerNames(requests[0]),
            (std::vector<std::string>{"host", "accept", "referer", "accept-language", "user-agent",
                                      "cookie"}));
  EXPECT_EQ(headerValue(requests[0], "accept"), "*/*");
  // Referer is the requested URL itself.
  EXPECT_EQ(headerValue(requests[0], "referer"), url);
  EXPECT_EQ(headerValue(requests[0], "user-agent"),
            "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  // Both prefixes are dropped and the CR LF removed, so the trailing text stays inside the one
  // cookie value and headerNames shows no extra header.
  EXPECT_EQ(headerValue(requests[0], "cookie"), "sid=1; lang=zhX-Evil: 1");

  // With no cookies set, the cookie header is left out, and this POST adds content-type and
  // content-length.
  EXPECT_EQ(headerNames(requests[1]),
            (std::vector<std::string>{"host", "accept", "referer", "accept-language", "user-agent",
                                      "content-type", "content-length"}));
  EXPECT_EQ(requestBody(requests[1]), std::string("\x89PNG\0\x01", 6));  // bytes win over text
  EXPECT_EQ(requestBody(requests[2]), toGbk("图片"));
}

TEST(HttpClientHeaders, MethodCodes) {
  CaptureServer server;
  // By code, as a settings file or a caller may give one outside the list.
  const std::pair<int, const char*> cases[] = {{0, "GET"},    {9, "GET"},  {-1, "GET"},
                                               {2, "HEAD"},   {3, "PUT"},  {4, "OPTIONS"},
                                               {5, "DELETE"}, {8, "PATCH"}};
  // Code 0 and the out-of-list codes 9 and -1 all come out as GET.
  for (const auto& [code, name] : cases) {
    HttpRequestOptions options;
    options.method = static_cast<HttpMethod>(code);
    fetchText(server.url("/m"), options);
  }
  HttpRequestOptions put;
  put.method = HttpMethod::Put;
  put.bodyBytes = "data";
  fetchBytes(server.url("/p"), put);

  const auto requests = server.requests();
  // One request per case plus the PUT.
  ASSERT_EQ(requests.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(requestLine(requests[i]), std::string(cases[i].second) + " /m HTTP/1.1");
    EXPECT_EQ(headerValue(requests[i], "content-type"), "<none>");
  }
  EXPECT_EQ(requestLine(requests.back()), "PUT /p HTTP/1.1");
  EXPECT_EQ(requestBody(requests.back()), "data");
  EXPECT_EQ(headerValue(requests.back(), "content-type"), "<none>");  // only POST has one
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>没有</body></html>", "text/html");
    });
    s.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(pages.at(req.get_param_value("p")), "text/html");
    });
    s.Get("/old",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("moved", "text/plain");
    });
    // Signals that the request reached the server, then blocks on the gate, so the client gets no
    // reply until the gate is released.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      entered.set_value();
      gate.pass();
      res.set_content("late", "text/plain");
    });
    s.Get("/partial", [this](const httplib::Request&, httplib::Response& res) {
      // Writes seven bytes, waits on the gate, then returns false, which ends the response without
      // finishing the chunked body.
      res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        sink.write("partial", 7);
        gate.pass();
        return false;
      });
    });
    // 10000 bytes with their length known up front.
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(10000, 'b'), "application/octet-stream");
    });
    s.Get("/bigchunked", [](const httplib::Request&, httplib::Response& res) {
      // Ten chunks of 1000 bytes, 10000 in all with no length given in advance, marked done after
      // the tenth.
      res.set_chunked_content_provider("application/octet-stream",
                                       [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                                         const std::string piece(1000, 'c');
                                         sink.write(piece.data(), piece.size());
                                         if (++sent == 10) sink.done();
                                         return true;
                                       });
    });
    // Counts requests that reach the handler. It is atomic because handlers run on the server's
    // threads.
    s.Get("/count", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("1", "text/plain");
    });
    // The server starts only after every route is registered.
    server.start();
  }

  std::string url(const std::string& path) const { return server.baseUrl() + path; }

  // Static so the capture-free page handler can reach it; each test assigns it before fetching.
  static inline std::map<std::string, std::string> pages;
  LocalServer server;
  Gate gate;  // released before the server stops: members go in reverse order
  // Fulfilled by the stall handler, so a test can wait until its request is at the server.
  std::promise<void> entered;
  std::atomic<int> hits{0};
};

TEST_F(HttpClientTest, ErrorPageBodyAndStatusComeBack) {
  const HttpResult text = fetchText(url("/missing"));
  EXPECT_EQ(text.statusCode, 404);
  EXPECT_EQ(text.statusText, "404 Not Found");
  EXPECT_EQ(text.text, "<html><body>没有</body></html>");
  // A 404 with a body is an answer, not an error, so errorText stays empty.
  EXPECT_EQ(text.errorText, "");
  EXPECT_EQ(text.rawHeaders.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  EXPECT_NE(text.rawHeaders.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
  // rawHeaders starts with the status line and ends in CRLF.
  EXPECT_EQ(text.rawHeaders.substr(text.rawHeaders.size() - 2), "\r\n");

  const HttpResult bytes = fetchBytes(url("/missing"));
  EXPECT_EQ(bytes.statusCode, 404);
  EXPECT_EQ(bytes.body, "<html><body>没有</body></html>");

  // The redirect to /new is followed.
  const HttpResult moved = fetchText(url("/old"));
  EXPECT_EQ(moved.text, "moved");
  EXPECT_EQ(moved.statusCode, 200);
  EXPECT_EQ(moved.rawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);  // the final answer's headers
}

TEST_F(HttpClientTest, MetaCharsetWithinTheFirst1024BytesDecodesThePage) {
  const std::string gbkBody = toGbk("中文内容");
  const std::string utf8Body = "中文内容";
  // 1100 dashes plus the comment markers push the meta tag of the 'late' page past the first 1024
  // bytes.
  const std::string padding = "<!-- " + std::string(1100, '-') + " -->";
  pages = {
      {"gb2312", "<html><head><meta charset=\"gb2312\"></head><body>" + gbkBody + "</body></html>"},
      {"equiv",
       "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">" +
           gbkBody + "</HEAD></HTML>"},
      {"utf8", "<html><head><meta charset='utf-8'></head><body>" + utf8Body + "</body></html>"},
      {"late",
       "<html><head>" + padding + "<meta charset=\"gbk\"></head><body>" + gbkBody + "</body>"},
      {"unknown", "<html><meta charset=\"x-no-such-set\">" + gbkBody + "</html>"},
      {"json", "{\"trans_result\":[{\"dst\":\"" + utf8Body + "\"}]}"},
  };
  // A page without a usable declaration is UTF-8 when valid, otherwise GB18030: the
  // text is always valid program text, never GBK bytes taken for UTF-8.
  pages["undeclared"] = "<html><body>" + gbkBody + "</body></html>";
  // Every page must give valid UTF-8 text containing the Chinese words, whether its charset is
  // declared, undeclared, unknown or declared too late. body always holds the bytes as served.
  for (const char* page : {"gb2312", "equiv", "utf8", "late", "unknown", "json", "undeclared"}) {
    const HttpResult r = fetchText(url("/page?p=") + page);
    EXPECT_EQ(r.body, pages.at(page)) << page;
    EXPECT_TRUE(isValidUtf8(r.text)) << page;
    EXPECT_NE(r.text.find(utf8Body), std::string::npos) << page;
  }
  // Valid UTF-8 with no declaration passes through unchanged.
  EXPECT_EQ(fetchText(url("/page?p=json")).text, pages.at("json"));  // the bytes unchanged
}

TEST_F(HttpClientTest, UnreachableHostAndBadUrls) {
  // A port bound but never listened on refuses connections, and no other process can
  // take it while the socket is held.
  const int bound = ::socket(AF_INET, SOCK_STREAM, 0);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } holdPort{bound};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound but never listening, so connections are refused; holdPort closes the socket at scope
  // end.
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(bound, reinterpret_cast<sockaddr*>(&addr), &len);
  const int closedPort = ntohs(addr.sin_port);
  const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/x";
  const HttpResult text = fetchText(closed);
  // A refused connection gives the 711 error text, no text and status 0; fetchBytes gives an empty
  // body and status 0.
  EXPECT_EQ(text.errorText, "711 发送请求失败!");
  EXPECT_EQ(text.text, "");
  EXPECT_EQ(text.statusCode, 0);
  const HttpResult bytes = fetchBytes(closed);
  EXPECT_EQ(bytes.body, "");
  EXPECT_EQ(bytes.statusCode, 0);

  // An empty string, malformed text, non-HTTP schemes, a missing host and an unescaped space all
  // fail URL parsing with the 701 text.
  for (const char* bad : {"", "not a url", "ftp://127.0.0.1/x", "http://", "http://127.0.0.1/a b",
                          "file:///etc/passwd"}) {
    EXPECT_EQ(fetchText(bad).errorText, "701 解析URL地址失败!") << bad;
    EXPECT_EQ(fetchBytes(bad).body, "") << bad;
  }
}

TEST_F(HttpClientTest, ServerThatNeverAnswersTimesOut) {
  HttpRequestOptions options;
  options.timeoutSeconds = 1;
  // The stall route cannot answer within the one-second limit, since the gate releases it only at
  // teardown.
  const HttpResult text = fetchText(url("/stall"), options);
  EXPECT_EQ(text.errorText, "712 服务器未响应!");
  EXPECT_EQ(text.text, "");
  // A timeout gives the 712 text and is not reported as an abort.
  EXPECT_FALSE(text.aborted);
}

TEST_F(HttpClientTest, BodyThatStopsHalfWayKeepsWhatWasReadForText) {
  HttpRequestOptions options;
  options.timeoutSeconds = 1;
  const HttpResult text = fetchText(url("/partial"), options);
  // The status text read after the body replaces the read error's text.
  EXPECT_EQ(text.errorText, "200 OK");
  // The cut-off chunked body leaves complete false, while the seven bytes already read are kept in
  // text.
  EXPECT_FALSE(text.complete);
  EXPECT_EQ(text.text, "partial");
  EXPECT_EQ(text.statusText, "200 OK");
  const HttpResult bytes = fetchBytes(url("/partial"), options);
  EXPECT_EQ(bytes.body, "");  // the bytes call gives all or nothing
}

TEST_F(HttpClientTest, StopHookAbortsATransferFromAnotherThread) {
  std::atomic<bool> stop{false};
  HttpRequestOptions options;
  options.timeoutSeconds = 600;  // only the hook can end this call in time
  options.shouldAbort = [&stop] { return stop.load(); };
  // The fetch runs on another thread so this one can set the flag.
  auto pending = std::async(std::launch::async, [&] { return fetchBytes(url("/stall"), options); });
  // Waits at most 20 seconds for the handler's signal, so stop is set while the request is in
  // flight.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)),
            std::future_status::ready);  // at the server
  stop = true;
  const HttpResult r = pending.get();
  // An aborted transfer reports aborted and returns no body.
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.body, "");

  HttpRequestOptions already;
  already.shouldAbort = [] { return true; };
  // A hook that is already true stops the call before any request reaches the server, so hits
  // stays 0.
  const HttpResult none = fetchText(url("/count"), already);
  EXPECT_TRUE(none.aborted);
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(hits.load(), 0);
}

TEST_F(HttpClientTest, ResponseLargerThanTheCapGivesNothing) {
  for (const char* path : {"/big", "/bigchunked"}) {
    HttpRequestOptions capped;
    // A 5000-byte cap against a 10000-byte response, once with a known length and once chunked.
    capped.maxResponseBytes = 5000;
    const HttpResult bytes = fetchBytes(url(path), capped);
    EXPECT_EQ(bytes.body, "") << path;
    // Going over the cap is not an abort: the bytes call gives an empty body, and the text call
    // gives the 713 text.
    EXPECT_FALSE(bytes.aborted) << path;
    const HttpResult text = fetchText(url(path), capped);
    EXPECT_EQ(text.text, "") << path;
    EXPECT_EQ(text.errorText, "713 读取数据失败!") << path;

    HttpRequestOptions exact;
    // A cap equal to the response size lets all 10000 bytes through.
    exact.maxResponseBytes = 10000;
    EXPECT_EQ(fetchBytes(url(path), exact).body.size(), 10000u) << path;
  }
}

}  // namespace
}  // namespace quillary
