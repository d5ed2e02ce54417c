#pragma once
// A bare TCP client for requests no HTTP library would send: slow heads, silent
// connections, malformed lengths, and many connections from a chosen loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace quillary::testing {

class RawClient {
 public:
  // `source` is the loopback address the connection comes from (127.0.0.x).
  RawClient(const std::string& source, const std::string& baseUrl) {
    auto port = std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      throw std::runtime_error("cannot connect from " + source);
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // False once the server has closed the line.
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      auto n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  struct Received {
    std::string bytes;
    std::chrono::steady_clock::duration elapsed;
    bool closed = false;
  };

  // Reads until the server closes the line or the time is up; `tick` runs every 100 ms
  // of silence (a slow client's next byte).
  Received readUntilClosed(std::chrono::milliseconds limit,
                           const std::function<void()>& tick = {}) {
    Received r;
    auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < limit) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) {
        if (tick) tick();
        continue;
      }
      char buffer[8192];
      auto n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        r.closed = true;
        break;
      }
      r.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    r.elapsed = std::chrono::steady_clock::now() - began;
    return r;
  }

  std::string exchange(const std::string& request) {
    send(request);
    return readUntilClosed(std::chrono::seconds(5)).bytes;
  }

 private:
  int fd_ = -1;
};

}  // namespace quillary::testing
