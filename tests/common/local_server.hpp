#pragma once
// A cpp-httplib server on 127.0.0.1 with an ephemeral port, listening on its own
// thread for the life of the object. Register handlers on server() before start().
#include <httplib.h>

#include <string>
#include <thread>

namespace quillary::testing {

class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& server() { return server_; }
  void start();
  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace quillary::testing
