/*
 * Caches folder listings per folder and pattern string. take compares a fresh folder stamp with
 * the stored one and, when they are equal and the list is not lent, hands the stored list out;
 * otherwise it lists again. giveBack stores a list only for a lent entry.
 */
#include "support/listing_cache.hpp"

#include <sys/stat.h>

#include <ctime>

#include "support/file_util.hpp"

namespace quillary {

namespace {

long long nanoseconds(long long s, long long ns) { return s * 1'000'000'000LL + ns; }

FileStamp stampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.valid = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<unsigned long long>(st.st_size);
  stamp.changeSeconds = st.st_ctim.tv_sec;
  stamp.changeNanoseconds = st.st_ctim.tv_nsec;
  stamp.modifySeconds = st.st_mtim.tv_sec;
  stamp.modifyNanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

// A folder's stamp, invalid when the folder changed too recently to be trusted.
FileStamp folderStamp(const std::filesystem::path& folder, std::chrono::nanoseconds racyWindow) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // With a 2 s window and now at 100 s, a folder changed at 99 s is past the 98 s limit, so its
  // stamp is invalid and it is listed again next time.
  const long long limit = nanoseconds(now.tv_sec, now.tv_nsec) - racyWindow.count();
  if (nanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) > limit ||
      nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) > limit) {
    return {};
  }
  return stampOf(st);
}

}  // namespace

FileStamp fileStamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return stampOf(st);
}

std::vector<std::filesystem::path> ListingCache::take(const std::filesystem::path& folder,
                                                      std::string_view patterns) {
  Entry& entry = entries_[{pathToUtf8(folder), std::string(patterns)}];
  const FileStamp now = folderStamp(folder, racyWindow_);
  // An invalid stamp never matches, so a missing or recently changed folder is always listed
  // again.
  if (!entry.lent && entry.stamp.valid && entry.stamp == now) {
    entry.lent = true;
    return std::move(entry.list);
  }
  // The stamp is taken before reading: a change made while the folder is read
  // makes the next stamp differ.
  entry.stamp = now;
  // Lent is set on a fresh read too, so giveBack accepts the list and the next take can reuse it.
  entry.lent = true;
  entry.list.clear();
  ++reads_;
  return listFiles(folder, patterns);
}

void ListingCache::giveBack(const std::filesystem::path& folder, std::string_view patterns,
                            std::vector<std::filesystem::path> list) {
  const auto it = entries_.find({pathToUtf8(folder), std::string(patterns)});
  if (it == entries_.end() || !it->second.lent) return;
  it->second.lent = false;
  it->second.list = std::move(list);
}

}  // namespace quillary
