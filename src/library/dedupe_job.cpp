/*
 * Removes near-copies from the screening page's folder when at least one threshold is positive. A
 * per-folder index cached under the run directory is synced first. Matches are then merged into
 * disjoint sets, and each group of two or more is ordered by ledger usage, modification time and
 * name. Members are kept greedily in that order, and each one that nearly copies an item already
 * kept is deleted through commitRemoval, logged, and dropped from the index. The index is saved at
 * the end.
 */
#include "library/dedupe_job.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "library/material_library.hpp"
#include "library/near_duplicate_gate.hpp"
#include "library/near_duplicate_index.hpp"
#include "library/picture_fingerprint.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"

namespace quillary {

namespace {

// The stop is checked at items 0, 256, 512 and so on.
constexpr std::size_t kStopCheckEvery = 256;

// Union-find over item indices. join always points the larger root at the smaller, so each set's
// root is its smallest index.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t n) : parent_(n) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  // Path halving: each visited node is repointed to its grandparent, which keeps the chains short.
  std::size_t find(std::size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

// Reads the usage count from the ledger. A leading '+' is skipped by hand because from_chars
// rejects it, so "+12" gives 12 and "12abc" gives 12. A missing, non-numeric or out-of-range value
// gives 0.
long long usageCount(const ProfileFile& ledger, const std::string& key) {
  const std::string value = ledger.get(kLedgerSection, key);
  long long n = 0;
  const char* first = value.data();
  if (!value.empty() && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, value.data() + value.size(), n);
  (void)end;
  return ec == std::errc{} ? n : 0;
}

// Groups of two or more items that are near-copies of each other, directly or
// through others.
std::vector<std::vector<std::size_t>> nearCopyGroups(JobContext& ctx,
                                                     const NearDuplicateIndex& index,
                                                     const NearDuplicateSettings& settings) {
  const auto& items = index.items();
  DisjointSets sets(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % kStopCheckEvery == 0) ctx.checkStop();
    const IndexedItem& item = items[i];
    // Dead or non-comparable items start no search, and a zero threshold turns off matching for
    // that kind.
    if (!item.alive || !item.comparable) continue;
    if (item.kind == ItemKind::Text && settings.jokeSimilarity > 0) {
      index.forEachTextMatch(item.signature, settings.jokeSimilarity,
                             [&](std::size_t j, double) { sets.join(i, j); });
    } else if (item.kind == ItemKind::Picture && settings.pictureDistance > 0) {
      index.forEachPictureMatch(item.hash, settings.pictureDistance,
                                [&](std::size_t j, int) { sets.join(i, j); });
    }
  }
  std::unordered_map<std::size_t, std::vector<std::size_t>> byRoot;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only non-root members are gathered. A set made of its root alone forms no group, and
    // appending the root later ensures every group has at least two members.
    if (items[i].alive && items[i].comparable && sets.find(i) != i)
      byRoot[sets.find(i)].push_back(i);
  }
  std::vector<std::vector<std::size_t>> groups;
  for (auto& [root, members] : byRoot) {
    members.push_back(root);
    groups.push_back(std::move(members));
  }
  // A stable order for the log: by the group's first file name.
  for (auto& g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end(),
            [&](const auto& a, const auto& b) { return items[a[0]].name < items[b[0]].name; });
  return groups;
}

// The similarity must reach the threshold for texts; for pictures the hash distance must be at
// most the threshold.
bool nearCopies(const IndexedItem& a, const IndexedItem& b, const NearDuplicateSettings& settings) {
  if (a.kind == ItemKind::Text)
    return estimatedSimilarity(a.signature, b.signature) >= settings.jokeSimilarity;
  return hammingDistance(a.hash, b.hash) <= settings.pictureDistance;
}

}  // namespace

void runDedupe(JobContext& ctx) {
  Form& form = ctx.form();
  const std::filesystem::path folder = pathFromUtf8(form.text(ctl::ScreenFolder));
  const NearDuplicateSettings settings = readNearDuplicateSettings(form);
  std::size_t removed = 0;
  // With both thresholds at zero nothing is indexed or removed; only the completion line with a
  // count of 0 is logged.
  if (settings.jokeSimilarity > 0 || settings.pictureDistance > 0) {
    NearDuplicateIndex index(folder, NearDuplicateIndex::indexFileFor(ctx.runDir(), folder));
    index.sync([&] { ctx.checkStop(); });
    const auto groups = nearCopyGroups(ctx, index, settings);
    const ProfileFile jokeLedger = ProfileFile::load(jokeLedgerPath(ctx.runDir()));
    const ProfileFile pictureLedger = ProfileFile::load(pictureLedgerPath(ctx.runDir()));
    const auto& items = index.items();
    // Taken by value, because each group is re-sorted in place below.
    for (auto group : groups) {
      ctx.checkStop();
      // One ledger per group, chosen by the kind of its first member.
      const ProfileFile& ledger =
          items[group[0]].kind == ItemKind::Text ? jokeLedger : pictureLedger;
      std::unordered_map<std::size_t, long long> uses;
      for (std::size_t i : group) uses[i] = usageCount(ledger, items[i].usageKey);
      // The least used item comes first, then the older, then the lower name. With uses A=3, B=0,
      // C=0 and C older, the order is C, B, A.
      std::sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
        if (uses[a] != uses[b]) return uses[a] < uses[b];
        if (items[a].modified != items[b].modified) return items[a].modified < items[b].modified;
        return items[a].name < items[b].name;
      });
      std::vector<std::size_t> kept;
      std::vector<std::pair<std::size_t, std::size_t>> removals;  // (item, the kept item it copies)
      // C is kept; B is removed, citing C, only if it is a direct near-copy of C. A is tested
      // against every kept item. Two members linked only through a third can both stay.
      for (std::size_t i : group) {
        const auto copied = std::find_if(kept.begin(), kept.end(), [&](std::size_t k) {
          return nearCopies(items[i], items[k], settings);
        });
        if (copied == kept.end()) {
          kept.push_back(i);
        } else {
          removals.emplace_back(i, *copied);
        }
      }
      for (const auto& [i, k] : removals) {
        const auto path = folder / pathFromUtf8(items[i].name);
        const std::string keptPath = pathToUtf8(folder / pathFromUtf8(items[k].name));
        // Decided in the same step as a stop, so nothing is deleted after one.
        if (const Status deleted = ctx.commitRemoval(path); !deleted) {
          form.appendText(ctl::ScreenLog,
                          "删除失败：" + pathToUtf8(path) + "：" + deleted.error() + "\r\n");
          // A failed deletion is logged and skipped; the item stays in the index.
          continue;
        }
        ++removed;
        index.remove(items[i].name);
        form.appendText(ctl::ScreenLog,
                        "近似重复，已删除：" + pathToUtf8(path) + "  近似于：" + keptPath + "\r\n");
      }
    }
    // The index is a cache: a failed save costs a rebuild next time, nothing else.
    index.save().ignoreFailure();
  }
  form.appendText(ctl::ScreenLog,
                  "去重，任务完成，删除了" + std::to_string(removed) + "个近似重复的素材\r\n");
  // Restores the start button's caption once the run ends.
  form.setText(ctl::StartDedupe, "去重");
}

}  // namespace quillary
