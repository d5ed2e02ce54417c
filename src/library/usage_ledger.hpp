#pragma once
// Usage counts per item key, kept apart from the items in two INI files with the
// single section "使用次数". A missing key or file, or a value that is not a
// number, counts as 0. Entries are never removed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillary {

inline constexpr std::string_view kLedgerSection = "使用次数";

long long ledgerGet(const std::filesystem::path& ledgerFile, std::string_view key);
// Writes the count atomically; false when the file could not be written.
// Every counter of a ledger in one read, keys in lower case (overviews of the library).
std::unordered_map<std::string, long long> ledgerCounts(const std::filesystem::path& ledgerFile);
bool ledgerPut(const std::filesystem::path& ledgerFile, std::string_view key, long long count);

// runDir/"data/gif.ini" (pictures) and runDir/"data/duanzi.ini" (joke texts).
std::filesystem::path pictureLedgerPath(const std::filesystem::path& runDir);
std::filesystem::path jokeLedgerPath(const std::filesystem::path& runDir);

// A ledger file held in memory: read once, its keys found through an index, changed
// in memory and written whole by the caller. The bytes it gives are what the same
// changes made one by one with ledgerPut would leave: every other byte of the file,
// other sections and comments included, stays as it was.
class UsageLedger {
 public:
  struct Loaded;
  // An empty ledger (no file yet).
  UsageLedger() = default;
  // Reads the file; a missing file gives an empty ledger. False with the reason when
  // the file exists but cannot be read (it is then never to be replaced).
  [[nodiscard]] bool load(const std::filesystem::path& file, std::string& error);

  long long get(std::string_view key) const;
  void put(std::string_view key, long long count);
  // The whole file as it now stands.
  std::string bytes() const;
  std::size_t keyCount() const { return used_; }

 private:
  struct Line {
    std::uint64_t offset = 0;  // in store_
    std::uint32_t length = 0;  // line end included
  };
  std::string_view line(std::size_t i) const {
    return {store_.data() + lines_[i].offset, lines_[i].length};
  }
  std::size_t slotOf(std::string_view foldedKey, std::uint64_t hash) const;
  void index(std::size_t lineIndex);
  void index(std::size_t lineIndex, std::string_view key);
  void grow();
  std::size_t appendLine(std::string_view text);

  std::string store_;         // the file as read, then every line written since
  std::string prefix_;        // up to and including the section line
  std::vector<Line> lines_;   // the section's lines
  std::size_t insertAt_ = 0;  // after the section's last key line: where new keys go
  std::string suffix_;        // from the next section on
  bool sectionFound_ = false;
  // Open addressing: each key's first line (line index + 1; 0 = empty) with the
  // high half of the key's hash.
  std::vector<std::uint64_t> slots_;
  std::string foldBuffer_;
  std::size_t used_ = 0;
};

// The uses of one article, counted in memory until the article is written.
struct LedgerUses {
  std::map<std::string, long long> counts;  // key -> count after the article
};

}  // namespace quillary
