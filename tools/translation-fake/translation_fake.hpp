#pragma once
// A stand-in for the general translation API on 127.0.0.1. It checks requests the
// way the provider does (appid known, signature = md5 of appid + q + salt + key over
// the decoded UTF-8 q) and answers in the provider's JSON shape, non-ASCII written
// as \u escapes, one "trans_result" entry per non-blank line of q. Its "translation"
// is deterministic and marks the target language: "[" + to + "]" + line, so a caller
// sees which hop produced what. Like the provider it can limit each account's rate
// (54003), cap the length of q, run out of characters (54004) and fail now and then
// (52001, 52002, HTTP 500, a dropped connection).
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillary::fake {

class TranslationFake {
 public:
  struct Request {
    std::string rawQuery;                        // the query as it arrived, before any decoding
    std::string q, from, to, appid, salt, sign;  // decoded parameters
  };
  // Replaces the normal answer when it returns a body (tests: odd replies).
  using Responder = std::function<std::optional<std::string>(const Request&)>;
  // Called for every request before it is answered (tests: stop a job meanwhile).
  using Observer = std::function<void(const Request&)>;

  TranslationFake();
  ~TranslationFake();
  TranslationFake(const TranslationFake&) = delete;
  TranslationFake& operator=(const TranslationFake&) = delete;

  using Clock = std::chrono::steady_clock;

  void addAccount(std::string appid, std::string key);
  // Requests of the account closer together than minInterval are answered 54003
  // (the standard tier: 1000 ms, the advanced tier: 100 ms). Zero: no limit.
  void setRateLimit(const std::string& appid, std::chrono::milliseconds minInterval);
  // Characters the account may still have translated; beyond them 54004.
  void setCharacterBudget(const std::string& appid, long long characters);
  // This share of requests fails transiently (52001, 52002, HTTP 500 or a dropped
  // connection, in turn drawn from a generator with this seed).
  void setTransientFailures(double share, unsigned seed);
  // The next requests are answered with these failures, one each, in order: an error
  // code ("52001", "54003", ...), "500" or "dropped".
  void queueFailures(std::vector<std::string> failures);
  // The clock arrival times are measured by (tests with a simulated clock).
  void setClock(std::function<Clock::time_point()> clock);
  // How many requests were answered with the error code ("54003", "52001", "500",
  // "dropped").
  std::size_t answeredWith(const std::string& code) const;
  void setResponder(Responder responder);
  void setObserver(Observer observer);

  // Binds host:port (port 0 picks a free one) and serves on a thread of its own.
  // False when the address cannot be bound.
  bool start(const std::string& host = "127.0.0.1", int port = 0);
  // Serves on the calling thread until stop() (the program's main loop).
  bool listenBlocking(const std::string& host, int port);
  void stop();
  int port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"

  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  void clearRequests();

  // The answer body for a request (exposed for tests of the fake itself).
  std::string answer(const Request& request);

  static std::string translate(std::string_view text, std::string_view to);
  // Bytes of q the fake accepts, as the provider caps it.
  static constexpr std::size_t kMaxQueryBytes = 6000;
  // JSON string literal with every non-ASCII character as \uXXXX (surrogate pairs
  // above U+FFFF), as the provider writes it.
  static std::string jsonString(std::string_view utf8);

 private:
  bool bindTo(const std::string& host, int port);
  void handle(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  std::thread thread_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> accounts_;  // appid -> key
  std::vector<Request> requests_;
  Responder responder_;
  Observer observer_;
  struct Limits {
    std::chrono::milliseconds minInterval{0};
    std::optional<Clock::time_point> last;
    std::optional<long long> budget;
  };
  std::map<std::string, Limits> limits_;
  std::vector<std::string> queued_;
  double transientShare_ = 0;
  std::minstd_rand transientDraw_;
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  std::map<std::string, std::size_t> answered_;
  // The error an account's limits give this request, or empty when it may be answered.
  std::string limitError(const Request& request);
  bool tooFast(const std::string& appid);
};

}  // namespace quillary::fake
