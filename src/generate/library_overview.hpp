#pragma once
// What the library holds, for the window's overview: counts by kind, how close the
// used items are to their allowance (from the ledgers), the size on disk, and the
// newest items with their text and use count. One listing of the folder; only the
// newest items are read. Runs off the window thread.
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace quillary {

struct OverviewRequest {
  std::filesystem::path folder;   // the library folder ("编辑框_gif")
  std::filesystem::path runDir;   // where the ledgers are
  long long maxUses = 10;         // "编辑框_素材次数"
  long long jokesPerArticle = 5;  // "编辑框_段子个数": the numbers a joke is counted under
  bool captionsFromFileNames = false;  // "单选框_自备素材"
  std::string filterRules;             // "编辑框_生成过滤": captions are counted after them
  std::size_t recentCount = 30;
};

struct ItemSummary {
  std::filesystem::path path;
  bool picture = false;
  bool animated = false;  // a ".gif" picture (what generation takes for animated)
  std::string text;       // jokes: first line; pictures: caption
  long long uses = 0;
  std::uintmax_t bytes = 0;
  std::filesystem::file_time_type modified{};
};

struct LibraryOverview {
  bool folderFound = false;
  long long jokes = 0;
  long long animatedPictures = 0;
  long long stillPictures = 0;
  // Ledger entries one use short of the allowance (used at least once), and those
  // that reached it (their items were deleted when they did).
  long long nearRetirement = 0;
  long long retired = 0;
  std::uintmax_t bytes = 0;         // all items together
  std::vector<ItemSummary> recent;  // newest first
};

// Stops early (with what it has) once `stop` is requested.
LibraryOverview overviewLibrary(const OverviewRequest& request, const std::stop_token& stop = {});

}  // namespace quillary
