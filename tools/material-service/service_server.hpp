#pragma once
// The material service's HTTP server: the library's routing and answers, with a connection
// layer of its own that hostile or careless clients cannot starve. Every request head and
// body has a deadline, each client address may hold only so many connections, idle lines
// are closed, and bodies are read by the service whatever their method or content type.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quillary::service {

struct ConnectionLimits {
  std::size_t maxBodyBytes = 20u << 20;
  // Bodies of all connections held in memory at once, and how long a body may wait for
  // room before it is refused with 503: many uploads together cannot exhaust memory.
  std::size_t bodyBytesInFlight = 4 * maxBodyBytes;
  std::chrono::milliseconds bodyRoomWait{5'000};
  std::size_t connections = 256;          // connections served at once
  std::size_t connectionsPerClient = 32;  // open connections from one client address
  std::size_t maxHeadBytes = 64u << 10;   // request line and headers together
  std::size_t requestsPerConnection = 100;
  std::chrono::milliseconds headTimeout{10'000};   // the whole request head
  std::chrono::milliseconds bodyTimeout{120'000};  // the body and the answer
  std::chrono::milliseconds idleTimeout{5'000};    // between requests on a kept-alive line
};

// What the service made of a request's body before routing; the handlers read it from here
// (the library routes a request on the thread that read it).
enum class BodyState { Complete, TooLarge, BadLength, Unreadable, NoRoom };
BodyState currentBodyState();

class ServiceServer final : public httplib::Server {
 public:
  explicit ServiceServer(ConnectionLimits limits);

  // Widens the listen queue past the library's 5 once a port is bound.
  void widenBacklog();

  // Answers the requests in `bytes` as if they came on one connection and returns what
  // would have been sent back: the request path without a socket (fuzzing).
  std::string answerBytes(std::string_view bytes);

 private:
  bool process_and_close_socket(socket_t sock) override;
  template <class Stream>
  void serveConnection(Stream& stream);
  template <class Stream>
  void takeBody(Stream& stream, httplib::Request& req, bool& closed, std::size_t& reserved);
  bool stopping() const;
  bool reserveBodyRoom(std::size_t bytes);
  void releaseBodyRoom(std::size_t bytes);
  bool admit(const std::string& address);
  void release(const std::string& address);

  ConnectionLimits limits_;
  std::mutex openMutex_;
  std::size_t openTotal_ = 0;
  std::map<std::string, std::size_t> openByAddress_;
  std::mutex bodyMutex_;
  std::condition_variable bodyRoomFreed_;
  std::size_t bodyBytesHeld_ = 0;
};

}  // namespace quillary::service
