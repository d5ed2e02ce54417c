#pragma once
// Folder listings kept between uses: a listing is read again only when the folder
// changed since it was read, and otherwise handed out as it was, so a large library
// is not listed for every article. What it hands out is always what listFiles would
// give at that moment.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillary {

// What tells a file or folder apart from its earlier states: a folder's change time
// moves with every entry added, removed or renamed; a file replaced by a rename is
// another inode.
struct FileStamp {
  bool valid = false;  // false: missing, or not to be trusted
  unsigned long long device = 0, inode = 0, size = 0;
  long long changeSeconds = 0, changeNanoseconds = 0;
  long long modifySeconds = 0, modifyNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a file or folder as it is now; invalid when it does not exist.
FileStamp fileStamp(const std::filesystem::path& path);

class ListingCache {
 public:
  // A change within this span of a folder's time stamp may share the stamp's clock
  // tick (file systems keep coarse times, FAT two seconds), so a listing of a folder
  // changed that recently is not trusted: it is read again the next time.
  static constexpr std::chrono::nanoseconds kDefaultRacyWindow = std::chrono::seconds(2);
  explicit ListingCache(std::chrono::nanoseconds racyWindow = kDefaultRacyWindow)
      : racyWindow_(racyWindow) {}

  // The files of the folder matching the patterns (listFiles), moved out to the
  // caller. Give the list back unchanged (giveBack) so the next take can reuse it.
  std::vector<std::filesystem::path> take(const std::filesystem::path& folder,
                                          std::string_view patterns);
  // Returns a list from take, restored to what take gave.
  void giveBack(const std::filesystem::path& folder, std::string_view patterns,
                std::vector<std::filesystem::path> list);
  // Listings actually read from the file system (for tests and benchmarks).
  long long reads() const { return reads_; }

 private:
  struct Entry {
    FileStamp stamp;  // taken before the folder was read; invalid: read again
    bool lent = false;
    std::vector<std::filesystem::path> list;
  };
  std::map<std::pair<std::string, std::string>, Entry> entries_;
  std::chrono::nanoseconds racyWindow_;
  long long reads_ = 0;
};

}  // namespace quillary
