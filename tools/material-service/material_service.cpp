/*
 * Answers HTTP requests for a catalogue folder. A token-checked form POST returns a random joke or
 * a captioned picture link as JSON. An upload, gated by a km cookie when a credentials file is
 * set, is stored under the MD5 of its bytes. GET routes serve catalogue files by 32-hex-digit key.
 * Impl owns the options, catalogue, credential digests and server: its constructor records any
 * setupError and registers the routes, and the start methods refuse to bind while setupError is
 * set. startOnEphemeralPort listens on a background thread, listen blocks, and stop ends either
 * one.
 */
#include "material_service.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "catalogue.hpp"
#include "service_server.hpp"

namespace fs = std::filesystem;

namespace quillary::service {

namespace {

// Catalogue pictures larger than this are not served (the service reads a file whole).
constexpr std::uintmax_t kMaxServedFileBytes = 64u << 20;

using Digest = std::array<unsigned char, 32>;

// Token and credentials are compared as 32-byte digests, so inputs of any length reach sameDigest
// as equal-sized arrays.
Digest sha256(std::string_view text) {
  Digest d{};
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), d.data(), &len, EVP_sha256(), nullptr);
  return d;
}

// CRYPTO_memcmp reads all 32 bytes whatever differs first.
bool sameDigest(const Digest& a, const Digest& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whitespace-only input gives an empty string; for example " a b\n" gives "a b".
std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign is decoded only when two hex digits follow: "a%2Bb+c" gives "a+b c", while "%zz"
// stays "%zz".
std::string formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first value of name in a form body ("a=1&b=2"); nullopt when absent.
std::optional<std::string> formField(std::string_view body, std::string_view name) {
  // A name without '=' yields an empty string, so for "a=1&token&b" the field token is "". A
  // repeated name returns its first value.
  while (!body.empty()) {
    auto amp = body.find('&');
    auto pair = body.substr(0, amp);
    auto eq = pair.find('=');
    if (formDecode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Every Cookie header is searched, items split on ';' with names and values trimmed; the first
// match wins, so "km=" yields an empty string.
std::optional<std::string> cookieValue(const httplib::Request& req, std::string_view name) {
  auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      auto item = trim(rest.substr(0, semi));
      auto eq = item.find('=');
      if (eq != std::string::npos && trim(std::string_view(item).substr(0, eq)) == name) {
        return trim(std::string_view(item).substr(eq + 1));
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  return std::nullopt;
}

// Control characters in a path would let a client forge log lines.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 200)) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  if (s.size() > 200) out += "...";
  return out;
}

// The 19-character local time fits the 32-byte buffer.
std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Compact output; invalid UTF-8 in a caption or link is replaced rather than making dump throw.
std::string jsonReply(const std::string& body, const std::string& img) {
  nlohmann::json j = {{"body", body}, {"img", img}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The size is checked before opening, so a file over kMaxServedFileBytes or one whose size cannot
// be read is refused unread.
bool readWholeFile(const fs::path& file, std::string& out) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec || size > kMaxServedFileBytes) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// The in-flight budget defaults to four uploads and never drops below one: with a 20 MiB max, 0
// gives 80 MiB and 10 MiB is raised to 20 MiB.
ConnectionLimits limits(const ServiceOptions& options) {
  ConnectionLimits l;
  l.maxBodyBytes = options.maxUploadBytes;
  l.bodyBytesInFlight = options.uploadBytesInFlight == 0
                            ? 4 * options.maxUploadBytes
                            : std::max(options.uploadBytesInFlight, options.maxUploadBytes);
  l.bodyRoomWait = options.uploadRoomWait;
  l.connections = options.connections;
  l.connectionsPerClient = options.connectionsPerClient;
  l.headTimeout = options.headTimeout;
  l.bodyTimeout = options.bodyTimeout;
  l.idleTimeout = options.idleTimeout;
  return l;
}

}  // namespace

struct MaterialService::Impl {
  ServiceOptions options;
  std::string setupError;
  std::unique_ptr<Catalogue> catalogue;
  // Only SHA-256 digests of the accepted cookie values are kept.
  std::vector<Digest> credentials;
  Digest tokenDigest{};
  ServiceServer server;
  std::thread thread;
  std::string host = "127.0.0.1";
  // Atomic because base() reads it on connection threads while the start methods set it.
  std::atomic<int> port{0};

  // server is built from limits(options) after options is moved in, which depends on options being
  // declared before server. A missing root only records setupError. A credentials error then
  // overwrites it. Trailing slashes are stripped so links do not get "//".
  explicit Impl(ServiceOptions opts) : options(std::move(opts)), server(limits(options)) {
    std::error_code ec;
    if (!fs::is_directory(options.root, ec)) {
      setupError = "the catalogue folder does not exist: " + options.root.string();
    }
    catalogue = std::make_unique<Catalogue>(options.root);
    tokenDigest = sha256(options.token);
    if (options.credentialsFile) loadCredentials(*options.credentialsFile);
    while (!options.publicUrl.empty() && options.publicUrl.back() == '/')
      options.publicUrl.pop_back();
    setup();
  }

  void log(std::string_view line) const {
    if (options.log) options.log(line);
  }

  // Each line is trimmed; blank lines and lines starting with '#' are skipped. A file with no
  // remaining line sets setupError.
  void loadCredentials(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      setupError = "cannot read the credentials file: " + file.string();
      return;
    }
    std::string line;
    while (std::getline(in, line)) {
      auto credential = trim(line);
      if (credential.empty() || credential.front() == '#') continue;
      credentials.push_back(sha256(credential));
    }
    if (credentials.empty())
      setupError = "the credentials file holds no credential: " + file.string();
  }

  // Every stored credential is compared, so the time taken tells nothing about which matched.
  bool acceptedCredential(const httplib::Request& req) const {
    // Without a credentials file every upload is accepted.
    if (!options.credentialsFile) return true;
    auto km = cookieValue(req, "km");
    if (!km || km->empty()) return false;
    auto digest = sha256(*km);
    bool match = false;
    // sameDigest sits left of ||, so it runs for each entry even after a match.
    for (const auto& c : credentials) match = sameDigest(c, digest) || match;
    return match;
  }

  std::string base() const {
    if (!options.publicUrl.empty()) return options.publicUrl;
    bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port.load());
  }

  // A missing key, a file outside the root, or an unreadable or oversized file all give the same
  // 404; the content type comes from the bytes, not the URL.
  void serveFile(const std::optional<fs::path>& file, httplib::Response& res) const {
    std::string bytes;
    // Checked again at the moment of reading: a catalogue entry may have been swapped
    // for a link out of the root since it was listed.
    if (!file || !catalogue->isInsideRoot(*file) || !readWholeFile(*file, bytes)) {
      plain(res, 404, "not found");
      return;
    }
    auto type = pictureContentType(bytes);
    // The status is left to the library: 200, or 206 when it answers a single range.
    res.set_header("Cache-Control", "public, max-age=3600");
    res.set_content(bytes, type.c_str());
  }

  void collect(const httplib::Request& req, httplib::Response& res) {
    // A missing token compares as the empty string.
    auto token = formField(req.body, "token").value_or("");
    if (!sameDigest(sha256(token), tokenDigest)) {
      plain(res, 403, "wrong token");
      return;
    }
    auto type = formField(req.body, "type").value_or("");
    const char* json = "application/json; charset=utf-8";
    // A joke answer has an empty img; an empty catalogue gives 404 with both fields empty.
    if (type == "duanzi") {
      auto joke = catalogue->randomJoke();
      res.status = joke ? 200 : 404;
      res.set_content(jsonReply(joke.value_or(""), ""), json);
    } else if (type == "duanzigif") {
      auto pic = catalogue->randomPicture();
      res.status = pic ? 200 : 404;
      res.set_content(
          pic ? jsonReply(pic->caption, base() + "/pictures/" + pic->key + pic->extension)
              : jsonReply("", ""),
          json);
    } else {
      plain(res, 400, "type must be duanzi or duanzigif");
    }
  }

  // A picture is stored under the MD5 of its bytes, whatever key the client names, and the
  // answer links to what was stored: no upload can put other bytes behind a link handed out
  // earlier. (The program keys some uploads by their caption, not their bytes.)
  void upload(const httplib::Request& req, httplib::Response& res) {
    if (!acceptedCredential(req)) {
      plain(res, 401, "a valid km cookie is required");
      return;
    }
    auto key = req.get_param_value("file");
    // A repeated file parameter is refused rather than one being picked.
    if (req.get_param_value_count("file") != 1 || !isPictureKey(key)) {
      plain(res, 400, "file must be 32 hexadecimal digits");
      return;
    }
    if (req.body.empty()) {
      plain(res, 400, "the picture is missing");
      return;
    }
    // The answer always ends in .jpg, the only suffix the /uploads route accepts.
    auto stored = md5Hex(req.body);
    if (!catalogue->storeUpload(stored, req.body)) {
      plain(res, 500, "the picture could not be stored");
      return;
    }
    res.status = 200;
    res.set_content(base() + "/uploads/" + stored + ".jpg", "text/plain; charset=utf-8");
  }

  void setup() {
    // Head and body go out in separate writes; without this each answer on a kept-alive
    // line waits for the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second service bind a
    // port that is in use and silently share its requests.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    // /geturl takes GET as well as POST; the connection layer reads a body for either method.
    server.Post("/api/getgif", [this](const auto& req, auto& res) { collect(req, res); });
    server.Get("/geturl", [this](const auto& req, auto& res) { upload(req, res); });
    server.Post("/geturl", [this](const auto& req, auto& res) { upload(req, res); });

    // The route pattern already limits the key to 32 hex digits; a key the catalogue does not know
    // yields nullopt and so 404.
    server.Get(R"(/uploads/([0-9a-fA-F]{32})\.jpg)", [this](const auto& req, auto& res) {
      serveFile(catalogue->upload(req.matches[1].str()), res);
    });
    // Any of the four extensions matches, since the lookup uses the key alone.
    server.Get(R"(/pictures/([0-9a-fA-F]{32})\.(gif|jpg|jpeg|png))",
               [this](const auto& req, auto& res) {
                 serveFile(catalogue->pictureByKey(req.matches[1].str()), res);
               });
    server.Get(R"(/wlmn/([0-9a-fA-F]{32})\.jpg)", [this](const auto& req, auto& res) {
      serveFile(catalogue->networkPicture(req.matches[1].str()), res);
    });
    server.Get("/img/zhili/num.txt", [](const auto&, auto& res) {
      // Answers with the constant kQuizPictureCount.
      res.set_content(std::to_string(kQuizPictureCount), "text/plain; charset=utf-8");
    });
    server.Get(R"(/img/zhili/([0-9a-fA-F]{32})\.jpg)", [this](const auto& req, auto& res) {
      serveFile(catalogue->quizPicture(req.matches[1].str()), res);
    });

    // Only empty bodies are filled, so text set by plain() stays; a bare 413 from the connection
    // layer gets "413\n".
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) {
        res.set_content(
            res.status == 404 ? std::string("not found\n") : std::to_string(res.status) + "\n",
            "text/plain; charset=utf-8");
      }
    });
    server.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
          // The exception itself is not logged.
          log(timestamp() + " internal error while answering a request");
          plain(res, 500, "internal error");
        });
    // Method, path, status and size only: tokens travel in bodies, credentials in cookies.
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      // Returns before building the line when no log sink is set.
      if (!options.log) return;
      log(timestamp() + " " + printable(req.remote_addr) + " " + printable(req.method) + " " +
          printable(req.path) + " " + std::to_string(res.status) + " " +
          std::to_string(res.body.size()));
    });
  }
};

MaterialService::MaterialService(ServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stopping here joins the background thread before impl_ is destroyed.
MaterialService::~MaterialService() { stop(); }

const std::string& MaterialService::setupError() const { return impl_->setupError; }

int MaterialService::startOnEphemeralPort() {
  // Refuses while setup failed or after a start, since the thread is still joinable.
  if (!impl_->setupError.empty() || impl_->thread.joinable()) return -1;
  int port = impl_->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return -1;
  // Re-listens with SOMAXCONN on the bound socket.
  impl_->server.widenBacklog();
  impl_->host = "127.0.0.1";
  impl_->port = port;
  // The flag is shared with the thread, so the wait below also ends when listen_after_bind returns
  // without the server ever running.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  impl_->thread = std::thread([this, finished] {
    impl_->server.listen_after_bind();
    *finished = true;
  });
  // stop() only takes effect on a running server: wait until it runs.
  while (!impl_->server.is_running() && !*finished) std::this_thread::yield();
  return port;
}

bool MaterialService::listen(const std::string& host, int port) {
  if (!impl_->setupError.empty()) {
    impl_->log(impl_->setupError);
    return false;
  }
  // Port 0 returns the chosen port; an explicit port becomes -1 when bind_to_port fails.
  int bound = port == 0 ? impl_->server.bind_to_any_port(host)
                        : (impl_->server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    impl_->log("cannot listen on " + host + ":" + std::to_string(port));
    return false;
  }
  impl_->server.widenBacklog();
  impl_->host = host;
  // Set before the log line so baseUrl names the bound port.
  impl_->port = bound;
  auto counts = impl_->catalogue->counts();
  impl_->log("catalogue: " + std::to_string(counts.jokes) + " jokes, " +
             std::to_string(counts.pictures) + " pictures, " + std::to_string(counts.network) +
             " network pictures, " + std::to_string(counts.quiz) + " quiz pictures");
  // base() would put the wildcard address into handed-out links.
  if ((host == "0.0.0.0" || host == "::") && impl_->options.publicUrl.empty()) {
    impl_->log("warning: links will name " + host +
               "; set --public-url to the address readers use");
  }
  impl_->log("listening on " + baseUrl());
  return impl_->server.listen_after_bind();
}

void MaterialService::stop() {
  impl_->server.stop();
  // Joining from the listening thread itself would fail; a second stop() finds nothing joinable.
  if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id())
    impl_->thread.join();
}

std::string MaterialService::baseUrl() const { return impl_->base(); }

std::string MaterialService::answerBytes(std::string_view requests) {
  return impl_->server.answerBytes(requests);
}

}  // namespace quillary::service
