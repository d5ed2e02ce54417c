#pragma once
// The near-duplicate index of one library folder: a fingerprint per item (a MinHash
// signature for a joke text, a difference hash for a picture), with a candidate
// table so that one new item is checked against 100,000 in microseconds.
//
// It is a cache of what the folder holds, stored in the run directory's data folder
// and brought up to date by sync(): items whose file is unchanged (name, size, time)
// keep their fingerprint, new or changed files are fingerprinted, vanished ones
// dropped. A stored index that is missing, damaged, of another folder or of another
// fingerprint version is rebuilt from the folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/result.hpp"

#include "library/text_fingerprint.hpp"

namespace quillary {

enum class ItemKind : std::uint8_t { Text = 0, Picture = 1 };

struct IndexedItem {
  std::string name;        // file name in the folder
  std::uint64_t size = 0;  // file size and modification time when fingerprinted
  std::int64_t modified = 0;
  ItemKind kind = ItemKind::Text;
  bool comparable = false;  // false: nothing to compare (empty text, undecodable picture)
  std::string usageKey;     // the item's key in its usage ledger
  JokeSignature signature{};
  std::uint64_t hash = 0;
  bool alive = true;
};

// What a fresh item looks like to the index.
struct Fingerprint {
  ItemKind kind = ItemKind::Text;
  bool comparable = false;
  std::string usageKey;
  JokeSignature signature{};
  std::uint64_t hash = 0;
};

// The fingerprint of an item file's bytes, by its kind.
Fingerprint textFingerprint(std::string_view gbkText);
Fingerprint pictureFingerprint(std::string_view fileBytes, const std::filesystem::path& path);
// Whether a file name is a text item or a picture of the index ("*.txt", "*.*g*").
std::optional<ItemKind> itemKindOf(const std::filesystem::path& path);

class NearDuplicateIndex {
 public:
  // An index of the folder stored in indexFile (none: held in memory only).
  NearDuplicateIndex(std::filesystem::path folder, std::filesystem::path indexFile = {});

  // runDir/"data"/"dedupe-<digest of the folder>.idx": one index per library folder.
  static std::filesystem::path indexFileFor(const std::filesystem::path& runDir,
                                            const std::filesystem::path& folder);

  // Loads the stored index and brings it up to date with the folder; checkStop is
  // called between files and may throw. True when anything changed.
  bool sync(const std::function<void()>& checkStop = {});
  // Writes the index atomically; false when it could not be written.
  Status save() const;

  // Adds or replaces the item of that file name.
  void add(std::string name, std::uint64_t size, std::int64_t modified, Fingerprint fp);
  // Adds the file as it is now on disk.
  bool addFile(const std::filesystem::path& path, Fingerprint fp);
  void remove(std::string_view name);

  // Every live comparable joke whose estimated similarity reaches threshold, and
  // every live comparable picture within maxDistance, calling fn(index of item,
  // similarity or distance).
  void forEachTextMatch(const JokeSignature& s, double threshold,
                        const std::function<void(std::size_t, double)>& fn) const;
  void forEachPictureMatch(std::uint64_t hash, int maxDistance,
                           const std::function<void(std::size_t, int)>& fn) const;

  const std::vector<IndexedItem>& items() const { return items_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::size_t liveCount() const { return live_; }

 private:
  bool load();
  void clear();
  void insertCandidates(std::uint32_t index);
  void placeCandidates(std::uint32_t index);
  void growTable();

  std::filesystem::path folder_;
  std::filesystem::path indexFile_;
  std::vector<IndexedItem> items_;
  std::unordered_map<std::string, std::uint32_t> byName_;
  std::size_t live_ = 0;
  // Band table: open addressing, each slot (band key high 32 bits << 32) | (item + 1).
  std::vector<std::uint64_t> bandSlots_;
  std::size_t bandUsed_ = 0;
  // Picture hashes side by side for a fast scan, with the item each belongs to.
  std::vector<std::uint64_t> pictureHashes_;
  std::vector<std::uint32_t> pictureOwners_;
};

}  // namespace quillary
