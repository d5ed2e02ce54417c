#pragma once
// The operator's catalogue folder as the service sees it: jokes, captioned pictures,
// optional network and quiz pictures, and the uploads it stores. Every file it hands
// out was found by listing a folder below the root, or is an upload named by a
// validated key; nothing is ever looked up by a name taken from a request.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/picture_host.hpp"

namespace quillary::service {

std::string md5Hex(std::string_view bytes);
// The name under which the program asks for network picture n.
std::string networkPictureName(int n);
// The name under which the program asks for quiz picture r: the digest of r's four
// little-endian bytes.
std::string quizPictureName(std::int32_t r);
// 32 hexadecimal digits, either case.
bool isPictureKey(std::string_view key);
// "image/gif", "image/png", "image/jpeg" by the bytes' signature, otherwise
// "application/octet-stream".
std::string pictureContentType(std::string_view bytes);

struct CataloguePicture {
  std::filesystem::path file;
  std::string caption;    // UTF-8, the file name without its extension
  std::string key;        // md5Hex of the file name: the picture's address on the service
  std::string extension;  // lower case, with the dot
};

class Catalogue {
 public:
  // root must be an existing folder; it is resolved once, symbolic links included.
  explicit Catalogue(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }

  std::optional<std::string> randomJoke();
  std::optional<CataloguePicture> randomPicture();
  std::optional<std::filesystem::path> pictureByKey(std::string_view key);
  std::optional<std::filesystem::path> networkPicture(std::string_view name);
  std::optional<std::filesystem::path> quizPicture(std::string_view name);

  // The stored upload for key (lower-cased), if there is one inside the root.
  std::optional<std::filesystem::path> upload(std::string_view key) const;
  // Stores bytes as the upload for key, atomically. False when the uploads folder
  // cannot be made or lies outside the root, or the write fails.
  bool storeUpload(std::string_view key, std::string_view bytes) const;

  struct Counts {
    std::size_t jokes = 0, pictures = 0, network = 0, quiz = 0;
  };
  Counts counts();

  // True when path resolves (links followed) to a regular file inside the root.
  bool isInsideRoot(const std::filesystem::path& path) const;

 private:
  struct Snapshot {
    std::vector<std::string> jokes;
    std::vector<CataloguePicture> pictures;
    std::unordered_map<std::string, std::size_t> pictureIndex;  // key -> pictures
    std::vector<std::filesystem::path> network;                 // network/, else pictures
    std::vector<std::filesystem::path> quiz;                    // quiz/, else pictures
    std::vector<std::filesystem::file_time_type> stamps;
  };

  std::shared_ptr<const Snapshot> current();
  std::shared_ptr<Snapshot> scan() const;
  std::vector<std::filesystem::file_time_type> folderStamps() const;
  std::vector<std::filesystem::path> listPictures(const std::filesystem::path& folder) const;

  std::filesystem::path root_;
  std::mutex mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
  std::chrono::steady_clock::time_point lastCheck_{};
  std::unordered_map<std::string, int> networkNames_;  // name -> 1..999
  std::unordered_map<std::string, int> quizNames_;     // name -> 0..86
};

}  // namespace quillary::service
