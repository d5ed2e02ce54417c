#pragma once
// The material service: a source of jokes and captioned pictures for collection, and a
// picture host that stores uploads and serves network and quiz pictures. Embeddable
// (tests, end-to-end runs) and the core of the quillary-material-service program.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillary::service {

struct ServiceOptions {
  std::filesystem::path root;  // the catalogue folder; must exist
  std::string token;           // the collection token; compared exactly ("" accepts only "")
  std::optional<std::filesystem::path> credentialsFile;  // accepted "km" cookies, one a line
  std::string publicUrl;  // base of the links handed out; default http://host:port
  std::size_t maxUploadBytes = 20u << 20;
  // Upload bodies held in memory at once (0: four uploads of the largest size; never
  // less than one); an upload that finds no room within uploadRoomWait gets 503.
  std::size_t uploadBytesInFlight = 0;
  std::chrono::milliseconds uploadRoomWait{5'000};
  // One line per request and the start-up notes; nothing is logged when empty.
  std::function<void(std::string_view)> log;
  std::size_t connections = 256;                   // connections served at once
  std::size_t connectionsPerClient = 32;           // open connections from one client address
  std::chrono::milliseconds headTimeout{10'000};   // for a whole request head
  std::chrono::milliseconds bodyTimeout{120'000};  // for a body and its answer
  std::chrono::milliseconds idleTimeout{5'000};    // between requests on a kept-alive line
};

class MaterialService {
 public:
  explicit MaterialService(ServiceOptions options);
  ~MaterialService();  // stops and joins
  MaterialService(const MaterialService&) = delete;
  MaterialService& operator=(const MaterialService&) = delete;

  // 127.0.0.1, listens on a background thread; returns the port, or -1 when it cannot.
  int startOnEphemeralPort();
  // Blocks until stop(); port 0 picks a free one. False when the address cannot be bound.
  bool listen(const std::string& host, int port);
  void stop();
  std::string baseUrl() const;
  // Answers raw request bytes as they would be answered on one connection, without a
  // socket, and returns the bytes sent back (fuzzing).
  std::string answerBytes(std::string_view requests);  // publicUrl, or http://host:port

  // Why the service cannot start (unreadable credentials, missing root); empty when it can.
  const std::string& setupError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillary::service
