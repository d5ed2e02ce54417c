#include "service_server.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

// The header compiled against must be the release the build checked (its CMakeLists.txt),
// whatever include path the compiler found first.
static_assert(
    std::string_view(CPPHTTPLIB_VERSION) == QUILLARY_HTTPLIB_CHECKED_VERSION,
    "cpp-httplib differs from the release the service's connection layer is checked with");

namespace quillary::service {

namespace {

using Clock = std::chrono::steady_clock;

thread_local BodyState tBodyState = BodyState::Complete;

// One thread per connection up to a bound, started on demand and kept for the next one:
// a slow or idle client holds only its own thread, never one another client waits for.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max) : max_(std::max<std::size_t>(max, 1)) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && threads_.size() < max_) {
      threads_.emplace_back([this] { work(); });
    } else {
      ready_.notify_one();
    }
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

// A connection seen through the library's Stream: a socket, or bytes in memory. Reads and
// writes give up at the deadline of the current phase (head, then body and answer), and the
// head may only be so long.
class ConnectionStream final : public httplib::Stream {
 public:
  using StopCheck = std::function<bool()>;

  ConnectionStream(int sock, StopCheck stopping) : sock_(sock), stopping_(std::move(stopping)) {}
  explicit ConnectionStream(std::string_view input) : input_(input) {}

  void startHead(Clock::duration timeout, std::size_t maxBytes) {
    deadline_ = Clock::now() + timeout;
    headBytesLeft_ = maxBytes;
    inHead_ = true;
  }
  void startBody(Clock::duration timeout) {
    deadline_ = Clock::now() + timeout;
    inHead_ = false;
  }

  bool is_readable() const override { return off_ < len_ || ready(POLLIN); }
  bool is_writable() const override { return sock_ < 0 || ready(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (off_ >= len_ && !fill()) return -1;
    auto n = std::min(size, len_ - off_);
    if (inHead_) {
      if (headBytesLeft_ == 0) return -1;
      n = std::min(n, headBytesLeft_);
      headBytesLeft_ -= n;
    }
    std::memcpy(ptr, buffer_.data() + off_, n);
    off_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (sock_ < 0) {
      output_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    if (sock_ < 0) {
      ip = "127.0.0.1";
      port = 0;
      return;
    }
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    if (sock_ < 0) {
      ip = "127.0.0.1";
      port = 0;
      return;
    }
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool hasBuffered() const { return off_ < len_ || !input_.empty(); }
  const std::string& output() const { return output_; }

  // Waits for the next request on a kept-alive line; false when the line or the server ends.
  bool waitForRequest(Clock::duration idle) {
    if (hasBuffered()) return true;
    if (sock_ < 0) return false;
    deadline_ = Clock::now() + idle;
    return ready(POLLIN);
  }

  bool readExactly(char* out, std::size_t size) {
    while (size > 0) {
      auto n = read(out, size);
      if (n <= 0) return false;
      out += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool discard(std::uint64_t size) {
    std::array<char, 8192> sink;
    while (size > 0) {
      auto n =
          read(sink.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, sink.size())));
      if (n <= 0) return false;
      size -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  static std::string peerAddress(int sock) {
    std::string ip;
    int port = 0;
    ConnectionStream(sock, {}).get_remote_ip_and_port(ip, port);
    return ip;
  }

 private:
  bool fill() {
    if (sock_ < 0) {
      if (input_.empty()) return false;
      len_ = std::min(input_.size(), buffer_.size());
      std::memcpy(buffer_.data(), input_.data(), len_);
      input_.remove_prefix(len_);
      off_ = 0;
      return true;
    }
    if (!ready(POLLIN)) return false;
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    off_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }

  // Polls in short slices so that a stopping server does not wait for a slow client.
  bool ready(short events) const {
    if (sock_ < 0) return !input_.empty();
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0 || (stopping_ && stopping_())) return false;
      pollfd p{sock_, events, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  template <class Fn>
  void address(Fn fn, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (fn(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> serv{};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host.data(), host.size(),
                      serv.data(), serv.size(), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
      ip = host.data();
      port = std::atoi(serv.data());
    }
  }

  int sock_ = -1;
  StopCheck stopping_;
  std::string_view input_;
  std::string output_;
  std::array<char, 4096> buffer_{};
  std::size_t off_ = 0;
  std::size_t len_ = 0;
  Clock::time_point deadline_ = Clock::now();
  std::size_t headBytesLeft_ = 0;
  bool inHead_ = false;
};

// Content-Length as the service accepts it: digits only, and every copy the same.
bool contentLength(const httplib::Request& req, std::uint64_t& length) {
  auto range = req.headers.equal_range("Content-Length");
  bool seen = false;
  for (auto it = range.first; it != range.second; ++it) {
    const auto& text = it->second;
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    auto value = std::stoull(text);
    if (seen && value != length) return false;
    length = value;
    seen = true;
  }
  return true;
}

void replaceHeader(httplib::Request& req, const char* name, const char* value) {
  req.headers.erase(name);
  req.headers.emplace(name, value);
}

}  // namespace

BodyState currentBodyState() { return tBodyState; }

ServiceServer::ServiceServer(ConnectionLimits limits) : limits_(limits) {
  auto connections = limits_.connections;
  new_task_queue = [connections] { return new ConnectionThreads(connections); };
  set_keep_alive_max_count(std::max<std::size_t>(limits_.requestsPerConnection, 1));
  set_payload_max_length(limits_.maxBodyBytes);
  // Refused, not served: the service reads bodies itself and never answers with more than
  // one range, so that no request makes an answer larger than the file it names.
  set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    switch (tBodyState) {
      case BodyState::Complete:
        return HandlerResponse::Unhandled;
      case BodyState::TooLarge:
        res.status = 413;
        break;
      case BodyState::BadLength:
      case BodyState::Unreadable:
        res.status = 400;
        break;
      case BodyState::NoRoom:
        res.status = 503;
        res.set_header("Retry-After", "1");
        break;
    }
    return HandlerResponse::Handled;
  });
}

void ServiceServer::widenBacklog() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool ServiceServer::stopping() const { return svr_sock_ == INVALID_SOCKET; }

bool ServiceServer::admit(const std::string& address) {
  std::lock_guard lock(openMutex_);
  auto& open = openByAddress_[address];
  if (open >= limits_.connectionsPerClient) {
    if (open == 0) openByAddress_.erase(address);
    return false;
  }
  ++open;
  ++openTotal_;
  return true;
}

void ServiceServer::release(const std::string& address) {
  std::lock_guard lock(openMutex_);
  auto it = openByAddress_.find(address);
  if (it != openByAddress_.end() && --it->second == 0) openByAddress_.erase(it);
  --openTotal_;
}

// Waits, within bodyRoomWait, until `bytes` more of bodies fit in memory beside the ones
// being served, and holds them until releaseBodyRoom.
bool ServiceServer::reserveBodyRoom(std::size_t bytes) {
  std::unique_lock lock(bodyMutex_);
  auto deadline = Clock::now() + limits_.bodyRoomWait;
  auto fits = [&] { return bodyBytesHeld_ + bytes <= limits_.bodyBytesInFlight; };
  // In slices, so that a stopping server does not wait for the room.
  while (!fits()) {
    if (Clock::now() >= deadline || stopping()) return false;
    bodyRoomFreed_.wait_until(lock,
                              std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
  }
  bodyBytesHeld_ += bytes;
  return true;
}

void ServiceServer::releaseBodyRoom(std::size_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(bodyMutex_);
    bodyBytesHeld_ -= bytes;
  }
  bodyRoomFreed_.notify_all();
}

bool ServiceServer::process_and_close_socket(socket_t sock) {
  auto address = ConnectionStream::peerAddress(sock);
  if (admit(address)) {
    ConnectionStream stream(sock, [this] { return stopping(); });
    serveConnection(stream);
    release(address);
  } else {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 36\r\n\r\n"
        "too many connections from your side\n";
    [[maybe_unused]] auto sent =
        ::send(sock, kBusy, sizeof(kBusy) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

std::string ServiceServer::answerBytes(std::string_view bytes) {
  ConnectionStream stream(bytes);
  serveConnection(stream);
  return stream.output();
}

template <class Stream>
void ServiceServer::serveConnection(Stream& stream) {
  for (auto left = keep_alive_max_count_; left > 0 && stream.waitForRequest(limits_.idleTimeout);
       --left) {
    stream.startHead(limits_.headTimeout, limits_.maxHeadBytes);
    bool closed = false;
    std::size_t reserved = 0;  // the body's room, held until its request is answered
    bool ok = process_request(stream, left == 1, closed, [&](httplib::Request& req) {
      stream.startBody(limits_.bodyTimeout);
      // More than one range would make the library build a multi-part answer in memory.
      if (req.ranges.size() > 1) req.ranges.clear();
      takeBody(stream, req, closed, reserved);
      if (closed) replaceHeader(req, "Connection", "close");
    });
    releaseBodyRoom(reserved);
    if (!ok || closed) break;
  }
}

// Reads the body of any request, whatever its method or content type, up to the cap and
// only when it fits beside the bodies being served (its room is left in `reserved`). The
// library is then told the body is empty, so that it neither reads it again nor applies
// its own limits for form bodies.
template <class Stream>
void ServiceServer::takeBody(Stream& stream, httplib::Request& req, bool& closed,
                             std::size_t& reserved) {
  tBodyState = BodyState::Complete;
  std::uint64_t length = 0;
  bool chunked = req.has_header("Transfer-Encoding");
  bool lengthOk = contentLength(req, length);
  req.headers.erase("Content-Type");
  req.headers.erase("Content-Encoding");
  req.headers.erase("Transfer-Encoding");
  replaceHeader(req, "Content-Length", "0");
  if (chunked || !lengthOk) {
    tBodyState = chunked ? BodyState::Unreadable : BodyState::BadLength;
    closed = true;
    req.headers.erase("Expect");
    return;
  }
  if (length == 0) return;
  bool expectsContinue = req.get_header_value("Expect") == "100-continue";
  req.headers.erase("Expect");
  if (length > limits_.maxBodyBytes) {
    tBodyState = BodyState::TooLarge;
    // A client waiting for "continue" sends nothing; one that already sends gets its
    // bytes drained within reason so that it reads the answer, then the line closes.
    if (expectsContinue ||
        length > 2 * static_cast<std::uint64_t>(limits_.maxBodyBytes) + (1u << 20) ||
        !stream.discard(length)) {
      closed = true;
    }
    return;
  }
  // Refused unread: a client that sent its body meanwhile finds the line closed.
  if (!reserveBodyRoom(static_cast<std::size_t>(length))) {
    tBodyState = BodyState::NoRoom;
    closed = true;
    return;
  }
  reserved = static_cast<std::size_t>(length);
  if (expectsContinue) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    if (stream.write(kContinue, sizeof(kContinue) - 1) <= 0) {
      tBodyState = BodyState::Unreadable;
      closed = true;
      return;
    }
  }
  req.body.resize(static_cast<std::size_t>(length));
  if (!stream.readExactly(req.body.data(), req.body.size())) {
    req.body.clear();
    tBodyState = BodyState::Unreadable;
    closed = true;
  }
}

}  // namespace quillary::service
