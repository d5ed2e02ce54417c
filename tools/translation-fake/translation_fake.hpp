#pragma once
// A stand-in for the general translation API on 127.0.0.1. It checks requests the
// way the provider does (appid known, signature = md5 of appid + q + salt + key over
// the decoded UTF-8 q) and answers in the provider's JSON shape, non-ASCII written
// as \u escapes. Its "translation" is deterministic and marks the target language:
// "[" + to + "]" + q, so a caller sees which hop produced what.
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillary::fake {

class TranslationFake {
 public:
  struct Request {
    std::string rawQuery;  // the query as it arrived, before any decoding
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

  void addAccount(std::string appid, std::string key);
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
  std::string answer(const Request& request) const;

  static std::string translate(std::string_view text, std::string_view to);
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
};

}  // namespace quillary::fake
