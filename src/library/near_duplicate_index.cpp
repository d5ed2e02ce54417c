/*
 * Keeps one fingerprint record per library file in items_, found by file name through byName_.
 * Removing only marks a record dead, so positions in items_ stay valid for the band table and the
 * picture arrays. Joke signatures are entered band by band into an open-addressing table that
 * narrows comparison to candidates. Picture hashes sit in a flat array scanned by Hamming
 * distance. sync() loads the stored file once, refingerprints new or changed files and drops
 * vanished names. save() writes the live records in a binary layout that load() reads back through
 * add().
 */
#include "library/near_duplicate_index.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "library/byte_search.hpp"
#include "library/material_library.hpp"
#include "library/picture_fingerprint.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Changes whenever a fingerprint or the layout changes: older indexes are rebuilt.
constexpr std::string_view kIndexMagic = "QLNDX001";
constexpr std::string_view kIndexEnd = "QLNDXEND";
// Below this joke threshold banding misses too many pairs: compare with every item.
constexpr double kBandingFloor = 0.6;

// Size and last-write time in file-clock ticks. Together with the name, they decide whether a
// stored fingerprint is still current.
struct Stamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

std::optional<Stamp> stampOf(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return Stamp{size, static_cast<std::int64_t>(time.time_since_epoch().count())};
}

// Appends the value's raw bytes in the machine's own byte order, so an index file can be read only
// by a build with the same layout. Reader::get mirrors this.
template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  template <typename T>
  bool get(T& value) {
    // Comparing against the remaining length, instead of pos_ + size, cannot overflow. pos_ never
    // moves past the end.
    if (data_.size() - pos_ < sizeof value) return false;
    std::memcpy(&value, data_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return true;
  }
  bool getText(std::string& text) {
    std::uint32_t n = 0;
    // A length prefix larger than the remaining bytes fails instead of reading past the end.
    if (!get(n) || data_.size() - pos_ < n) return false;
    text.assign(data_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool literal(std::string_view expected) {
    if (data_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Spreads a band key so that every input bit affects both its low bits, which choose the starting
// slot, and its high 32 bits, which are kept as the slot's tag.
std::uint64_t mixKey(std::uint64_t x) {
  x = (x ^ (x >> 33)) * 0xff51afd7ed558ccdull;
  return x ^ (x >> 33);
}

// Positions of the hashes within maxDistance of hash, appended to out. Built twice
// on x86-64: with the processor's popcount instruction where it has one, which
// makes a scan of 100,000 hashes several times faster.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void scanHashes(const std::uint64_t* hashes, std::size_t n, std::uint64_t hash, int maxDistance,
                std::vector<std::uint32_t>& out) {
  // A linear scan. out receives positions in pictureHashes_, which pictureOwners_ maps to items.
  for (std::size_t k = 0; k < n; ++k) {
    if (__builtin_popcountll(hashes[k] ^ hash) <= maxDistance)
      out.push_back(static_cast<std::uint32_t>(k));
  }
}

}  // namespace

Fingerprint textFingerprint(std::string_view gbkText) {
  Fingerprint fp;
  fp.kind = ItemKind::Text;
  fp.usageKey = itemKey(gbkText);
  if (auto s = jokeSignature(fromGbk(gbkText))) {
    fp.comparable = true;
    fp.signature = *s;
  }
  return fp;
}

Fingerprint pictureFingerprint(std::string_view fileBytes, const std::filesystem::path& path) {
  Fingerprint fp;
  fp.kind = ItemKind::Picture;
  const std::string_view caption = captionBytes(fileBytes);
  // The usage key comes from the trailer caption, or else from the file name's caption in GBK.
  // This matches the caption key that rejectsPicture records before storing.
  fp.usageKey = itemKey(caption.empty() ? toGbk(captionFromFileName(path)) : std::string(caption));
  // The picture is what comes before its trailer.
  const std::size_t trailer = findBytes(fileBytes, kCaptionStartMarker);
  if (auto h = pictureHash(fileBytes.substr(0, trailer))) {
    fp.comparable = true;
    fp.hash = *h;
  }
  return fp;
}

std::optional<ItemKind> itemKindOf(const std::filesystem::path& path) {
  const std::string name = pathToUtf8(path.filename());
  if (wildcardMatch(kTextItemPattern, name)) return ItemKind::Text;
  if (wildcardMatch(kScreenedPicturePattern, name)) return ItemKind::Picture;
  return std::nullopt;
}

NearDuplicateIndex::NearDuplicateIndex(std::filesystem::path folder,
                                       std::filesystem::path indexFile)
    : folder_(std::move(folder)), indexFile_(std::move(indexFile)) {
  clear();
}

std::filesystem::path NearDuplicateIndex::indexFileFor(const std::filesystem::path& runDir,
                                                       const std::filesystem::path& folder) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = folder;
  // weakly_canonical lets different spellings of one folder share an index. If it fails, the path
  // is used as given. Only the first 12 hex digits go into the name.
  return runDir / "data" / ("dedupe-" + md5Hex(pathToUtf8(canonical)).substr(0, 12) + ".idx");
}

void NearDuplicateIndex::clear() {
  items_.clear();
  byName_.clear();
  live_ = 0;
  // Starts at 1024 slots. Lookups mask with size - 1, so the size must stay a power of two, which
  // growTable keeps by only doubling.
  bandSlots_.assign(1024, 0);
  bandUsed_ = 0;
  pictureHashes_.clear();
  pictureOwners_.clear();
}

// Rebuilds the table from live comparable texts only, which also drops the slots of dead records.
// Capacity doubles until all their bands, plus one more item's, fill at most half of it.
void NearDuplicateIndex::growTable() {
  std::size_t texts = 0;
  for (const IndexedItem& item : items_)
    texts += item.alive && item.comparable && item.kind == ItemKind::Text;
  std::size_t capacity = bandSlots_.size();
  while ((texts + 1) * kSignatureBands * 2 > capacity) capacity *= 2;
  bandSlots_.assign(capacity, 0);
  bandUsed_ = 0;
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    const IndexedItem& item = items_[i];
    if (item.alive && item.comparable && item.kind == ItemKind::Text) placeCandidates(i);
  }
}

void NearDuplicateIndex::insertCandidates(std::uint32_t index) {
  // Load stays at or below one half, so probe chains are short and always end at an empty slot,
  // which every probe loop needs in order to stop. Slots of dead records keep counting in
  // bandUsed_ until a rebuild.
  if ((bandUsed_ + kSignatureBands) * 2 > bandSlots_.size()) {
    growTable();  // places every live item, this one included
    return;
  }
  placeCandidates(index);
}

void NearDuplicateIndex::placeCandidates(std::uint32_t index) {
  const std::size_t mask = bandSlots_.size() - 1;
  for (std::size_t band = 0; band < kSignatureBands; ++band) {
    const std::uint64_t key = mixKey(bandKey(items_[index].signature, band));
    std::size_t pos = key & mask;
    while (bandSlots_[pos] != 0) pos = (pos + 1) & mask;
    // The key's high 32 bits are kept as a tag, with index + 1 below them so that 0 still means
    // empty. Equal band keys of different items take successive slots of one chain.
    bandSlots_[pos] = (key & 0xFFFFFFFF00000000ull) | (static_cast<std::uint64_t>(index) + 1);
    ++bandUsed_;
  }
}

void NearDuplicateIndex::add(std::string name, std::uint64_t size, std::int64_t modified,
                             Fingerprint fp) {
  // An earlier record of the same name is marked dead, not erased. Its band slots and picture hash
  // stay in place but are skipped at lookup.
  remove(name);
  IndexedItem item;
  item.name = std::move(name);
  item.size = size;
  item.modified = modified;
  item.kind = fp.kind;
  item.comparable = fp.comparable;
  item.usageKey = std::move(fp.usageKey);
  item.signature = fp.signature;
  item.hash = fp.hash;
  const auto index = static_cast<std::uint32_t>(items_.size());
  byName_[item.name] = index;
  items_.push_back(std::move(item));
  ++live_;
  const IndexedItem& added = items_.back();
  if (!added.comparable) return;
  if (added.kind == ItemKind::Text) {
    insertCandidates(index);
  } else {
    pictureHashes_.push_back(added.hash);
    pictureOwners_.push_back(index);
  }
}

// The stamp is taken after the write, so the next sync finds the file unchanged and keeps this
// fingerprint.
bool NearDuplicateIndex::addFile(const std::filesystem::path& path, Fingerprint fp) {
  const auto stamp = stampOf(path);
  if (!stamp) return false;
  add(pathToUtf8(path.filename()), stamp->size, stamp->modified, std::move(fp));
  return true;
}

void NearDuplicateIndex::remove(std::string_view name) {
  const auto it = byName_.find(std::string(name));
  if (it == byName_.end()) return;
  items_[it->second].alive = false;  // its table slots are skipped from now on
  byName_.erase(it);
  --live_;
}

void NearDuplicateIndex::forEachTextMatch(
    const JokeSignature& s, double threshold,
    const std::function<void(std::size_t, double)>& fn) const {
  auto consider = [&](std::size_t i) {
    const IndexedItem& item = items_[i];
    if (!item.alive || !item.comparable || item.kind != ItemKind::Text) return;
    const double similarity = estimatedSimilarity(s, item.signature);
    if (similarity >= threshold) fn(i, similarity);
  };
  if (threshold < kBandingFloor) {
    for (std::size_t i = 0; i < items_.size(); ++i) consider(i);
    return;
  }
  // Each band's probe chain is walked to its empty slot. Slots with another tag are skipped, and
  // each matching item is collected once. A tag can also match a different key, so consider still
  // filters by similarity and by liveness.
  std::vector<std::uint32_t> candidates;
  const std::size_t mask = bandSlots_.size() - 1;
  for (std::size_t band = 0; band < kSignatureBands; ++band) {
    const std::uint64_t key = mixKey(bandKey(s, band));
    for (std::size_t pos = key & mask; bandSlots_[pos] != 0; pos = (pos + 1) & mask) {
      const std::uint64_t slot = bandSlots_[pos];
      if ((slot >> 32) != (key >> 32)) continue;
      const auto index = static_cast<std::uint32_t>(slot & 0xFFFFFFFFu) - 1;
      if (std::find(candidates.begin(), candidates.end(), index) == candidates.end())
        candidates.push_back(index);
    }
  }
  for (std::uint32_t i : candidates) consider(i);
}

void NearDuplicateIndex::forEachPictureMatch(
    std::uint64_t hash, int maxDistance, const std::function<void(std::size_t, int)>& fn) const {
  std::vector<std::uint32_t> near;
  scanHashes(pictureHashes_.data(), pictureHashes_.size(), hash, maxDistance, near);
  for (std::uint32_t k : near) {
    const std::uint32_t owner = pictureOwners_[k];
    if (items_[owner].alive) fn(owner, hammingDistance(hash, pictureHashes_[k]));
  }
}

bool NearDuplicateIndex::sync(const std::function<void()>& checkStop) {
  bool changed = false;
  // Loading happens only while the index is empty. A load that fails part way has already added
  // records, so clear() discards them before the folder rebuilds the index.
  if (items_.empty() && !indexFile_.empty() && !load()) {
    clear();
    changed = true;  // missing, damaged or stale: rebuilt below
  }
  std::unordered_set<std::string> present;
  for (const auto& path : listFiles(
           folder_, std::string(kTextItemPattern) + "|" + std::string(kScreenedPicturePattern))) {
    if (checkStop) checkStop();
    const auto kind = itemKindOf(path);
    const auto stamp = stampOf(path);
    if (!kind || !stamp) continue;  // gone since the listing
    std::string name = pathToUtf8(path.filename());
    present.insert(name);
    const auto it = byName_.find(name);
    if (it != byName_.end()) {
      const IndexedItem& known = items_[it->second];
      // Same name, size, time and kind: the record is kept without reading the file.
      if (known.size == stamp->size && known.modified == stamp->modified && known.kind == *kind)
        continue;
    }
    const std::string bytes = readFileBytes(path);
    add(std::move(name), stamp->size, stamp->modified,
        *kind == ItemKind::Text ? textFingerprint(bytes) : pictureFingerprint(bytes, path));
    changed = true;
  }
  // Names are collected first because remove() erases from byName_, which would break the loop
  // over it.
  std::vector<std::string> vanished;
  for (const auto& [name, index] : byName_) {
    if (!present.contains(name)) vanished.push_back(name);
  }
  for (const auto& name : vanished) remove(name);
  // True tells the caller that the stored file is out of date.
  return changed || !vanished.empty();
}

Status NearDuplicateIndex::save() const {
  if (indexFile_.empty()) return {};
  std::string out;
  out.reserve(64 + live_ * (sizeof(JokeSignature) + 96));
  out.append(kIndexMagic);
  // The signature length and the folder are written so that load() rejects an index of another
  // signature size or of another folder.
  put(out, static_cast<std::uint32_t>(kSignatureLength));
  putText(out, pathToUtf8(folder_));
  // live_ equals the number of records written below, since dead ones are skipped.
  put(out, static_cast<std::uint64_t>(live_));
  for (const IndexedItem& item : items_) {
    if (!item.alive) continue;
    putText(out, item.name);
    put(out, item.size);
    put(out, item.modified);
    put(out, static_cast<std::uint8_t>(item.kind));
    put(out, static_cast<std::uint8_t>(item.comparable));
    putText(out, item.usageKey);
    if (item.kind == ItemKind::Text) {
      out.append(reinterpret_cast<const char*>(item.signature.data()), sizeof item.signature);
    } else {
      put(out, item.hash);
    }
  }
  out.append(kIndexEnd);
  if (Status made = createFolderPath(indexFile_.parent_path()); !made) return made;
  return atomicWrite(indexFile_, out);
}

bool NearDuplicateIndex::load() {
  const std::string data = readFileBytes(indexFile_);
  if (data.empty()) return false;
  Reader in(data);
  std::uint32_t length = 0;
  std::string folder;
  std::uint64_t count = 0;
  if (!in.literal(kIndexMagic) || !in.get(length) || length != kSignatureLength ||
      !in.getText(folder) || folder != pathToUtf8(folder_) || !in.get(count)) {
    return false;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint8_t kind = 0, comparable = 0;
    Fingerprint fp;
    if (!in.getText(name) || !in.get(size) || !in.get(modified) || !in.get(kind) ||
        !in.get(comparable) || kind > 1 || !in.getText(fp.usageKey)) {
      return false;
    }
    fp.kind = static_cast<ItemKind>(kind);
    fp.comparable = comparable != 0;
    const bool ok = fp.kind == ItemKind::Text ? in.get(fp.signature) : in.get(fp.hash);
    if (!ok) return false;
    // Going through add() rebuilds the band table and the picture arrays as the records load.
    add(std::move(name), size, modified, std::move(fp));
  }
  // The end marker with nothing after it shows that the file was written completely.
  return in.literal(kIndexEnd) && in.atEnd();
}

}  // namespace quillary
