/*
 * Serves a fake translation API. Both GET and POST of the translate path go to handle, which
 * records the request, calls the observer and then picks a failure: the rate limit first, then any
 * queued failure, then a seeded random draw. Only when no failure is picked does answer run; it
 * lets a responder take over, then checks the parameters, the account, the signature, the length
 * and the budget, and writes one src/dst entry per non-blank line. All shared state sits behind
 * mutex_; the responder and observer are copied under the lock and called outside it.
 */
#include "translation_fake.hpp"

#include <cstdio>

#include "support/text_codec.hpp"

namespace quillary::fake {

namespace {

// Every error body starts with the prefix that JsonCodeScan looks for, so handle can count it by
// its code.
std::string errorBody(std::string_view code, std::string_view message) {
  return std::string("{\"error_code\":\"") + std::string(code) + "\",\"error_msg\":\"" +
         std::string(message) + "\"}";
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes give U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  std::int32_t cp = 0;
  i += decodeUtf8(s, i, cp);
  return cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp);
}

// The error code of an answer body the fake wrote itself: {"error_code":"NNNNN",...}.
struct JsonCodeScan {
  explicit JsonCodeScan(std::string_view body) {
    constexpr std::string_view kKey = "{\"error_code\":\"";
    // Takes the five characters after the prefix; a body without the prefix, such as a successful
    // answer, leaves code empty and is counted as "ok".
    if (body.starts_with(kKey)) code = std::string(body.substr(kKey.size(), 5));
  }
  std::string code;
};

// Used to guess the source language when from is "auto": ASCII-only q is "en", anything else "zh".
bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// get_param_value reads the query string and also a form-encoded POST body, so both methods reach
// handle with the same fields.
TranslationFake::TranslationFake() {
  server_.Get(R"(/api/trans/vip/translate)",
              [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  server_.Post(R"(/api/trans/vip/translate)",
               [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
}

// Only start makes a joinable thread; after listenBlocking, stop just ends the server's loop on
// the thread that called it.
TranslationFake::~TranslationFake() { stop(); }

void TranslationFake::addAccount(std::string appid, std::string key) {
  std::lock_guard lock(mutex_);
  accounts_[std::move(appid)] = std::move(key);
}

void TranslationFake::setRateLimit(const std::string& appid,
                                   std::chrono::milliseconds minInterval) {
  std::lock_guard lock(mutex_);
  // operator[] creates the entry, so an appid can have a limit before addAccount is called, or
  // without it.
  limits_[appid].minInterval = minInterval;
}

void TranslationFake::setCharacterBudget(const std::string& appid, long long characters) {
  std::lock_guard lock(mutex_);
  limits_[appid].budget = characters;
}

void TranslationFake::setTransientFailures(double share, unsigned seed) {
  std::lock_guard lock(mutex_);
  transientShare_ = share;
  // Reseeding restarts the sequence, so the same seed gives the same pattern of failures from this
  // call on.
  transientDraw_.seed(seed);
}

void TranslationFake::queueFailures(std::vector<std::string> failures) {
  std::lock_guard lock(mutex_);
  // Failures are added to the end of the queue, behind any failures queued earlier.
  queued_.insert(queued_.end(), failures.begin(), failures.end());
}

void TranslationFake::setClock(std::function<Clock::time_point()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::size_t TranslationFake::answeredWith(const std::string& code) const {
  std::lock_guard lock(mutex_);
  const auto it = answered_.find(code);
  return it == answered_.end() ? 0 : it->second;
}

void TranslationFake::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void TranslationFake::setObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

bool TranslationFake::bindTo(const std::string& host, int port) {
  host_ = host;
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a value that is not positive on failure.
    port_ = server_.bind_to_any_port(host);
    if (port_ <= 0) return false;
  } else {
    if (!server_.bind_to_port(host, port)) return false;
    port_ = port;
  }
  return true;
}

bool TranslationFake::start(const std::string& host, int port) {
  if (!bindTo(host, port)) return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
  return true;
}

bool TranslationFake::listenBlocking(const std::string& host, int port) {
  if (!bindTo(host, port)) return false;
  // Prints port_, not the requested port, so with port 0 the chosen port is the one announced.
  std::printf("quillary-translation-fake listening on http://%s:%d\n", host.c_str(), port_);
  std::fflush(stdout);
  return server_.listen_after_bind();
}

void TranslationFake::stop() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string TranslationFake::baseUrl() const {
  return "http://" + host_ + ":" + std::to_string(port_);
}

std::vector<TranslationFake::Request> TranslationFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TranslationFake::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void TranslationFake::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::string TranslationFake::translate(std::string_view text, std::string_view to) {
  // For example, translate("hello", "de") gives "[de]hello".
  return "[" + std::string(to) + "]" + std::string(text);
}

std::string TranslationFake::jsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  const auto unit = [&](unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    if (cp == '"')
      out += "\\\"";
    else if (cp == '\\')
      out += "\\\\";
    else if (cp == '/')
      out += "\\/";  // the provider escapes the solidus too
    else if (cp == '\n')
      out += "\\n";
    else if (cp == '\r')
      out += "\\r";
    else if (cp == '\t')
      out += "\\t";
    else if (cp >= 0x20 && cp < 0x80)
      out += static_cast<char>(cp);
    else if (cp <= 0xFFFF)  // control characters too
      unit(cp);
    else {
      const char32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
  return out;
}

namespace {

std::vector<std::string_view> linesOf(std::string_view q) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The <= lets the text after the last newline become a line. For example, "a\n\nb\r\n" gives "a"
  // and "b": the empty middle line and the empty tail are dropped, and the \r is stripped.
  while (start <= q.size()) {
    std::size_t end = q.find('\n', start);
    if (end == std::string_view::npos) end = q.size();
    std::string_view line = q.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool TranslationFake::tooFast(const std::string& appid) {
  // Called under the lock for every request as it arrives, whatever its answer.
  const auto it = limits_.find(appid);
  if (it == limits_.end() || it->second.minInterval.count() <= 0) return false;
  Limits& limits = it->second;
  const Clock::time_point now = clock_();
  // Only a request that passes updates last, so rejected requests do not move the window. With
  // 1000 ms, requests at 0, 500 and 1000 get ok, 54003 and ok.
  if (limits.last && now - *limits.last < limits.minInterval) return true;
  limits.last = now;
  return false;
}

std::string TranslationFake::limitError(const Request& r) {
  // Called under the lock, after the signature check.
  Limits& limits = limits_[r.appid];
  // A request whose character count is above what is left is refused whole, and nothing is
  // deducted. With a budget of 10, a q of 12 characters gets 54004; a q of 4 characters leaves 6.
  if (limits.budget) {
    const auto characters = static_cast<long long>(characterCount(r.q));
    if (characters > *limits.budget) return "54004";
    *limits.budget -= characters;
  }
  return {};
}

std::string TranslationFake::answer(const Request& r) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    responder = responder_;
  }
  if (responder) {
    if (auto body = responder(r)) return *body;
  }
  {
    std::lock_guard lock(mutex_);
    // Checks run in this order: missing parameters, unknown appid, bad signature, empty q, length,
    // budget. So an empty q with a valid signature gets 54000 only after its signature passes.
    if (r.appid.empty() || r.salt.empty() || r.sign.empty() || r.to.empty()) {
      return errorBody("54000", "PARAM_FROM_TO_OR_Q_EMPTY");
    }
    const auto account = accounts_.find(r.appid);
    if (account == accounts_.end()) return errorBody("52003", "UNAUTHORIZED USER");
    // The signature covers the decoded q, so the client must sign the text before it is
    // URL-encoded.
    if (md5Hex(r.appid + r.q + r.salt + account->second) != r.sign)
      return errorBody("54001", "Invalid Sign");
    if (r.q.empty()) return errorBody("54000", "PARAM_FROM_TO_OR_Q_EMPTY");
    if (r.q.size() > kMaxQueryBytes) return errorBody("54000", "QUERY_TOO_LONG");
    const std::string limited = limitError(r);
    if (limited == "54004") return errorBody("54004", "Insufficient account balance");
  }
  // The requested target is used as given; only "auto" as the source is resolved here.
  const std::string from = r.from == "auto" ? (isAscii(r.q) ? "en" : "zh") : r.from;
  std::string entries;
  for (std::string_view line : linesOf(r.q)) {
    if (!entries.empty()) entries += ',';
    entries +=
        "{\"src\":" + jsonString(line) + ",\"dst\":" + jsonString(translate(line, r.to)) + "}";
  }
  return "{\"from\":" + jsonString(from) + ",\"to\":" + jsonString(r.to) + ",\"trans_result\":[" +
         entries + "]}";
}

void TranslationFake::handle(const httplib::Request& req, httplib::Response& res) {
  Request r;
  const auto mark = req.target.find('?');
  // rawQuery keeps the percent-encoding, so tests can see exactly how the client encoded q.
  if (mark != std::string::npos) r.rawQuery = req.target.substr(mark + 1);
  r.q = req.get_param_value("q");
  r.from = req.get_param_value("from");
  r.to = req.get_param_value("to");
  r.appid = req.get_param_value("appid");
  r.salt = req.get_param_value("salt");
  r.sign = req.get_param_value("sign");
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
    observer = observer_;
  }
  // Called outside the lock because mutex_ is not recursive: an observer that calls back into the
  // fake would otherwise deadlock.
  if (observer) observer(r);
  // Transient failures come before anything is checked, as an overloaded front end's do.
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    // tooFast runs first, so a queued failure is not used up by a request that arrives too soon.
    if (tooFast(r.appid)) {
      failure = "54003";
    } else if (!queued_.empty()) {
      failure = queued_.front();
      queued_.erase(queued_.begin());
    } else if (transientShare_ > 0 &&
               std::uniform_real_distribution<double>(0, 1)(transientDraw_) < transientShare_) {
      static const char* const kTransient[] = {"52001", "52002", "500", "dropped"};
      // Each of the four kinds has the same index, the draw modulo 4.
      failure = kTransient[transientDraw_() % 4];
    }
  }
  if (failure == "500") {
    res.status = 500;
    res.set_content("Internal Server Error", "text/plain");
  } else if (failure == "dropped") {
    // Promises a body and closes the connection after a few bytes of it.
    res.set_content_provider(64, "application/json",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("{\"trans", 7);
                               return false;
                             });
  } else {
    const std::string body =
        failure.empty()
            ? answer(r)
            : errorBody(failure, failure == "54003" ? "Invalid Access Limit" : "FAILURE");
    // Recomputed from the body, so errors from answer or from a responder are counted under their
    // own code. The "500" and "dropped" branches keep their names.
    failure = JsonCodeScan(body).code;
    res.set_content(body, "application/json");
  }
  std::lock_guard lock(mutex_);
  ++answered_[failure.empty() ? "ok" : failure];
}

}  // namespace quillary::fake
