// The material service's request handling: raw bytes as they would come on one
// connection (request line, path and query, headers, bodies, uploads), answered by the
// real routes over a small catalogue.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "material_service.hpp"

namespace {

quillary::service::MaterialService& service() {
  static const auto root = std::filesystem::temp_directory_path() /
                           ("quillary-fuzz-catalogue-" + std::to_string(::getpid()));
  static std::unique_ptr<quillary::service::MaterialService> instance = [] {
    std::filesystem::create_directories(root / "jokes");
    std::filesystem::create_directories(root / "pictures");
    std::ofstream(root / "jokes" / "a.txt") << "小明说：我数学不好，但是数钱很快。\n";
    std::ofstream(root / "pictures" / "猫.gif", std::ios::binary)
        << "GIF89a" << std::string(6000, 'x');
    quillary::service::ServiceOptions options;
    options.root = root;
    options.token = "t";
    options.maxUploadBytes = 4096;
    return std::make_unique<quillary::service::MaterialService>(options);
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  service().answerBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
