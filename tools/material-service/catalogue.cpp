#include "catalogue.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace quillary::service {

namespace {

// A joke file larger than this is not a short joke; it is left out rather than read.
constexpr std::uintmax_t kMaxJokeFileBytes = 64 * 1024;
// How often the folders are looked at for added, removed or renamed files.
constexpr auto kRescanInterval = std::chrono::seconds(1);

std::mt19937_64& generator() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

std::size_t randomIndex(std::size_t size) {
  return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator());
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A joke as the program stores it: no byte-order mark, no trailing blank, CR LF breaks.
std::string normaliseJoke(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

bool readSmallFile(const fs::path& file, std::uintmax_t limit, std::string& out) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec || size > limit) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool isPictureExtension(const std::string& ext) {
  return ext == ".gif" || ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

bool hidden(const fs::path& p) {
  auto name = p.filename().string();
  return name.empty() || name.front() == '.';
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string networkPictureName(int n) { return md5Hex("morvandel" + std::to_string(n)); }

std::string quizPictureName(std::int32_t r) {
  auto u = static_cast<std::uint32_t>(r);
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  return md5Hex(std::string_view(bytes, 4));
}

bool isPictureKey(std::string_view key) {
  return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string pictureContentType(std::string_view b) {
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return "application/octet-stream";
}

Catalogue::Catalogue(const fs::path& root) {
  std::error_code ec;
  root_ = fs::canonical(root, ec);
  if (ec) root_ = fs::absolute(root).lexically_normal();
  for (int n = 1; n <= kNetworkPictureCount; ++n) networkNames_.emplace(networkPictureName(n), n);
  // 0 as well: a program that could not read the count draws 0 or 1.
  for (int r = 0; r <= kQuizPictureCount; ++r) quizNames_.emplace(quizPictureName(r), r);
}

bool Catalogue::isInsideRoot(const fs::path& path) const {
  std::error_code ec;
  auto real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(real, ec)) return false;
  auto [rootEnd, realIt] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
  return rootEnd == root_.end() && realIt != real.end();
}

std::vector<fs::file_time_type> Catalogue::folderStamps() const {
  std::vector<fs::file_time_type> stamps;
  for (const char* folder : {"jokes", "pictures", "network", "quiz"}) {
    std::error_code ec;
    auto t = fs::last_write_time(root_ / folder, ec);
    stamps.push_back(ec ? fs::file_time_type::min() : t);
  }
  return stamps;
}

std::vector<fs::path> Catalogue::listPictures(const fs::path& folder) const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (hidden(p) || !isPictureExtension(lowerAscii(p.extension().string()))) continue;
    if (isInsideRoot(p)) files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::shared_ptr<Catalogue::Snapshot> Catalogue::scan() const {
  auto snap = std::make_shared<Snapshot>();
  snap->stamps = folderStamps();

  std::vector<fs::path> jokeFiles;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "jokes", ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (!hidden(p) && lowerAscii(p.extension().string()) == ".txt" && isInsideRoot(p)) {
      jokeFiles.push_back(p);
    }
  }
  std::sort(jokeFiles.begin(), jokeFiles.end());
  for (const auto& file : jokeFiles) {
    std::string text;
    // Files that are too large or not UTF-8 are left out rather than served garbled.
    if (!readSmallFile(file, kMaxJokeFileBytes, text) || !validUtf8(text)) continue;
    text = normaliseJoke(std::move(text));
    if (!text.empty()) snap->jokes.push_back(std::move(text));
  }

  auto pictureFiles = listPictures(root_ / "pictures");
  for (const auto& file : pictureFiles) {
    CataloguePicture pic;
    pic.file = file;
    pic.caption = file.stem().string();
    pic.key = md5Hex(file.filename().string());
    pic.extension = lowerAscii(file.extension().string());
    snap->pictureIndex.emplace(pic.key, snap->pictures.size());
    snap->pictures.push_back(std::move(pic));
  }
  snap->network = listPictures(root_ / "network");
  if (snap->network.empty()) snap->network = pictureFiles;
  snap->quiz = listPictures(root_ / "quiz");
  if (snap->quiz.empty()) snap->quiz = pictureFiles;
  return snap;
}

std::shared_ptr<const Catalogue::Snapshot> Catalogue::current() {
  std::lock_guard lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (!snapshot_) {
    snapshot_ = scan();
    lastCheck_ = now;
  } else if (now - lastCheck_ >= kRescanInterval) {
    lastCheck_ = now;
    if (folderStamps() != snapshot_->stamps) snapshot_ = scan();
  }
  return snapshot_;
}

std::optional<std::string> Catalogue::randomJoke() {
  auto snap = current();
  if (snap->jokes.empty()) return std::nullopt;
  return snap->jokes[randomIndex(snap->jokes.size())];
}

std::optional<CataloguePicture> Catalogue::randomPicture() {
  auto snap = current();
  if (snap->pictures.empty()) return std::nullopt;
  return snap->pictures[randomIndex(snap->pictures.size())];
}

std::optional<fs::path> Catalogue::pictureByKey(std::string_view key) {
  auto snap = current();
  auto it = snap->pictureIndex.find(lowerAscii(key));
  if (it == snap->pictureIndex.end()) return std::nullopt;
  return snap->pictures[it->second].file;
}

std::optional<fs::path> Catalogue::networkPicture(std::string_view name) {
  auto it = networkNames_.find(lowerAscii(name));
  if (it == networkNames_.end()) return std::nullopt;
  auto snap = current();
  if (snap->network.empty()) return std::nullopt;
  return snap->network[static_cast<std::size_t>(it->second - 1) % snap->network.size()];
}

std::optional<fs::path> Catalogue::quizPicture(std::string_view name) {
  auto it = quizNames_.find(lowerAscii(name));
  if (it == quizNames_.end()) return std::nullopt;
  auto snap = current();
  if (snap->quiz.empty()) return std::nullopt;
  return snap->quiz[static_cast<std::size_t>(it->second) % snap->quiz.size()];
}

Catalogue::Counts Catalogue::counts() {
  auto snap = current();
  return {snap->jokes.size(), snap->pictures.size(), snap->network.size(), snap->quiz.size()};
}

std::optional<fs::path> Catalogue::upload(std::string_view key) const {
  if (!isPictureKey(key)) return std::nullopt;
  auto file = root_ / "uploads" / (lowerAscii(key) + ".jpg");
  if (!isInsideRoot(file)) return std::nullopt;
  return file;
}

bool Catalogue::storeUpload(std::string_view key, std::string_view bytes) const {
  if (!isPictureKey(key)) return false;
  auto folder = root_ / "uploads";
  std::error_code ec;
  fs::create_directory(folder, ec);
  // The uploads folder itself must be a real folder inside the root, not a link out of it.
  auto real = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(real, ec) || real.parent_path() != root_) return false;

  std::string tempName = ".upload-" + std::to_string(generator()()) + ".part";
  auto temp = real / tempName;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    fs::rename(temp, real / (lowerAscii(key) + ".jpg"), ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

}  // namespace quillary::service
