/*
 * Builds the library summary in two passes. The first pass is one directory listing: it counts
 * jokes and pictures by kind, adds up their sizes, and keeps only the newest entries in a bounded
 * heap. The second pass tallies the two usage ledgers against the allowance, then opens only the
 * kept entries to fill in their text and use count. A stop request ends either pass early, and the
 * partial overview is returned.
 */
#include "generate/library_overview.hpp"

#include <algorithm>
#include <system_error>

#include "generate/article_composer.hpp"
#include "generate/filter_rules.hpp"
#include "library/material_library.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace fs = std::filesystem;

namespace {

// Only the extension decides, lowercased byte by byte, so ".GIF" counts as animated while a GIF
// saved under another extension does not.
bool isAnimated(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".gif";
}

// Each '|'-separated piece is tried in turn. Example: "*.gif|*.jpg" tries "*.gif" (from 0 to the
// bar at 5), then "*.jpg" (from 6 to the end). The loop stops once from passes the end.
bool matchesAny(std::string_view patterns, std::string_view name) {
  for (std::size_t from = 0; from <= patterns.size();) {
    const std::size_t bar = std::min(patterns.find('|', from), patterns.size());
    if (wildcardMatch(patterns.substr(from, bar - from), name)) return true;
    from = bar + 1;
  }
  return false;
}

// Gives the whole text when it has no CR or LF, since npos makes substr take everything.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

// Ledger keys are built from the GBK form, so the UTF-8 text is converted first. An item missing
// from the ledger counts 0.
long long countOf(const std::unordered_map<std::string, long long>& ledger,
                  const std::string& utf8) {
  auto it = ledger.find(itemKey(toGbk(utf8)));
  return it == ledger.end() ? 0 : it->second;
}

void describe(ItemSummary& item, const OverviewRequest& request,
              const std::unordered_map<std::string, long long>& pictureLedger,
              const std::unordered_map<std::string, long long>& jokeLedger) {
  if (item.picture) {
    // The caption as generation counts it: trailer (filtered) or file name.
    std::string caption;
    if (!request.captionsFromFileNames)
      caption = applyFilterRules(request.filterRules, readCaption(readFileBytes(item.path)));
    // Also reached when the trailer gave no caption or the filter rules removed all of it.
    if (caption.empty()) caption = captionFromFileName(item.path);
    item.text = caption;
    item.uses = countOf(pictureLedger, caption);
    return;
  }
  const std::string text = readText(item.path);
  item.text = firstLine(text);
  // A joke is counted under its number in the article; the most used number counts.
  for (long long i = 1; i <= std::min<long long>(request.jokesPerArticle, 100); ++i) {
    item.uses = std::max(item.uses, countOf(jokeLedger, numberedJoke(static_cast<int>(i), text)));
  }
}

}  // namespace

LibraryOverview overviewLibrary(const OverviewRequest& request, const std::stop_token& stop) {
  LibraryOverview overview;
  std::error_code ec;
  // The error_code form keeps a missing folder from throwing. The overview then comes back with
  // folderFound false.
  fs::directory_iterator it(request.folder, ec);
  if (ec) return overview;
  overview.folderFound = true;

  // Used as the heap order, this comparator puts the oldest kept entry at the front, ready to be
  // evicted.
  auto newerFirst = [](const ItemSummary& a, const ItemSummary& b) {
    return a.modified > b.modified;
  };
  std::vector<ItemSummary>& recent = overview.recent;  // a heap of the newest, oldest on top
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec || stop.stop_requested()) break;
    const fs::directory_entry& entry = *it;
    std::error_code fileEc;
    if (!entry.is_regular_file(fileEc)) continue;
    const std::string name = pathToUtf8(entry.path().filename());
    ItemSummary item;
    // Text items are checked first, so a name matching both patterns counts as a joke.
    if (wildcardMatch(kTextItemPattern, name)) {
      ++overview.jokes;
    } else if (matchesAny(kPicturePatterns, name)) {
      item.picture = true;
      item.animated = isAnimated(entry.path());
      ++(item.animated ? overview.animatedPictures : overview.stillPictures);
    } else {
      continue;
    }
    // A size that cannot be read counts as 0 bytes; the item still counts.
    item.bytes = entry.file_size(fileEc);
    if (fileEc) item.bytes = 0;
    overview.bytes += item.bytes;
    item.modified = entry.last_write_time(fileEc);
    if (request.recentCount == 0) continue;
    // Until the heap is full every item goes in. After that, an item replaces the oldest only when
    // strictly newer. Example: with recentCount 2 and times 5, 9, 7, the heap holds 5 and 9, then
    // 7 evicts 5.
    if (recent.size() < request.recentCount) {
      item.path = entry.path();
      recent.push_back(std::move(item));
      std::push_heap(recent.begin(), recent.end(), newerFirst);
    } else if (item.modified > recent.front().modified) {
      std::pop_heap(recent.begin(), recent.end(), newerFirst);
      item.path = entry.path();
      recent.back() = std::move(item);
      std::push_heap(recent.begin(), recent.end(), newerFirst);
    }
  }
  // Heap order is not sorted order, so this sort makes the list newest first.
  std::sort(recent.begin(), recent.end(), newerFirst);

  const auto pictureLedger = ledgerCounts(pictureLedgerPath(request.runDir));
  const auto jokeLedger = ledgerCounts(jokeLedgerPath(request.runDir));
  // Pictures go at their allowance, jokes one use after it (as generation deletes them).
  for (const auto& [key, uses] : pictureLedger) {
    // Example with maxUses 10: a picture entry at 10 or more is retired and one at 9 is near. A
    // joke entry at 11 or more is retired and one at exactly 10 is near.
    if (uses >= request.maxUses)
      ++overview.retired;
    else if (uses >= 1 && uses == request.maxUses - 1)
      ++overview.nearRetirement;
  }
  for (const auto& [key, uses] : jokeLedger) {
    if (uses > request.maxUses)
      ++overview.retired;
    else if (uses >= 1 && uses == request.maxUses)
      ++overview.nearRetirement;
  }
  // Files are opened only here, so the cost grows with recentCount rather than the library size.
  for (ItemSummary& item : recent) {
    if (stop.stop_requested()) break;
    describe(item, request, pictureLedger, jokeLedger);
  }
  return overview;
}

}  // namespace quillary
