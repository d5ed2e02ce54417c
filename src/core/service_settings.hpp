#pragma once
// Where the remote services are. Kept in section "服务" of the settings file, outside
// the window; the paths on those hosts are fixed in the code that calls them.
#include <string>
#include <string_view>

namespace quillary {

struct ServiceSettings {
  std::string collectEndpoint = "http://127.0.0.1:9001";  // material source: "/api/getgif"
  std::string collectToken;
  std::string linkEndpoint =
      "http://127.0.0.1:9001";   // picture host: "/geturl?file=", "/wlmn/", "/img/zhili/"
  std::string accessCredential;  // "km" cookie for uploads
  std::string translateEndpoint = "https://fanyi-api.baidu.com";
  std::string developerPage = "https://fanyi-api.baidu.com/";
};

// Endpoints are reached over HTTP: any other scheme (file://, ftp://, none) is a setting
// to correct, not an address to retry.
inline bool isHttpAddress(std::string_view endpoint) {
  return endpoint.starts_with("http://") || endpoint.starts_with("https://");
}

}  // namespace quillary
