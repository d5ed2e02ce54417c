#pragma once
// A scripted stand-in for the material service on 127.0.0.1: each collection
// request takes the next scripted reply (when the script is used up it requests
// the job's stop); "/pic/SIZE/NAME" serves SIZE picture bytes, "/err/SIZE/NAME"
// the same with status 404, "/stop/SIZE/NAME" requests the stop and then serves
// them, "/cut/SIZE/NAME" announces SIZE bytes and breaks off after half of them;
// "/geturl" answers uploads through a scripted handler.
#include <deque>
#include <functional>
#include <mutex>
#include <regex>
#include <stop_token>
#include <string>
#include <vector>

#include "common/local_server.hpp"
#include "library_fixture.hpp"

namespace quillary::testing {

class ScriptedService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit ScriptedService(std::stop_source& stop) : stop_(stop) {
    auto& s = server_.server();
    s.Post("/api/getgif", [this](const httplib::Request& req, httplib::Response& res) {
      Handler next;
      {
        std::lock_guard lock(mutex_);
        collectBodies.push_back(req.body);
        contentTypes.push_back(req.get_header_value("Content-Type"));
        if (!replies_.empty()) {
          next = std::move(replies_.front());
          replies_.pop_front();
        }
      }
      if (next) return next(req, res);
      stop_.request_stop();
      res.set_content("{}", "application/json");
    });
    s.Get(R"(/(pic|err|stop)/(\d+)/.*)",
          [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex_);
              downloads.push_back(req.path);
            }
            const std::string kind = req.matches[1];
            if (kind == "stop") stop_.request_stop();
            if (kind == "err") res.status = 404;
            res.set_content(pictureBytes(std::stoul(req.matches[2])), "image/gif");
          });
    s.Get(R"(/cut/(\d+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        downloads.push_back(req.path);
      }
      const std::size_t size = std::stoul(req.matches[1]);
      res.set_content_provider(size, "image/gif",
                               [size](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 const std::string half = pictureBytes(size / 2);
                                 sink.write(half.data(), half.size());
                                 return false;  // the connection closes before the announced length
                               });
    });
    auto upload = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        uploads.push_back(
            {req.method, req.get_param_value("file"), req.get_header_value("Cookie"), req.body});
      }
      if (uploadHandler) uploadHandler(req, res);
    };
    s.Get("/geturl", upload);
    s.Post("/geturl", upload);
    server_.start();
  }

  std::string base() const { return server_.baseUrl(); }

  // Queue a JSON text (UTF-8) as the next reply, or a handler of its own.
  void reply(std::string json) {
    std::lock_guard lock(mutex_);
    replies_.push_back([json = std::move(json)](const httplib::Request&, httplib::Response& res) {
      res.set_content(json, "application/json");
    });
  }
  void reply(Handler h) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(h));
  }

  struct Upload {
    std::string method, key, cookie, body;
  };
  std::vector<std::string> collectBodies, contentTypes, downloads;
  std::vector<Upload> uploads;
  Handler uploadHandler;  // set before the job runs

 private:
  std::stop_source& stop_;
  std::mutex mutex_;
  std::deque<Handler> replies_;
  LocalServer server_;  // last: stops before the members its handlers use go away
};

inline std::string jokeJson(std::string_view body, std::string_view img = "") {
  return R"({"body":")" + std::string(body) + R"(","img":")" + std::string(img) + R"("})";
}

}  // namespace quillary::testing
