#include "support/listing_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "common/temp_dir.hpp"
#include "support/file_util.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void writeRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Sets the folder's modification time far back: the next entry added or removed
// then surely gives it another one, however coarse the file system's clock.
void ageFolder(const fs::path& folder) {
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

std::vector<fs::path> takeAndReturn(ListingCache& cache, const fs::path& folder,
                                    std::string_view patterns) {
  std::vector<fs::path> list = cache.take(folder, patterns);
  std::vector<fs::path> copy = list;
  cache.giveBack(folder, patterns, std::move(list));
  return copy;
}

TEST(ListingCache, ReadsAgainOnlyWhenTheFolderChangedAndAlwaysMatchesAFreshListing) {
  TempDir dir;
  for (const char* name : {"a.gif", "b.txt", "c.jpg", "d.GIF"}) writeRaw(dir / name, "x");
  fs::create_directory(dir / "sub.gif");
  constexpr std::string_view kPictures = "*.gif|*.jpg|*.png|*.jpeg";
  ListingCache cache(
      std::chrono::nanoseconds(0));  // trust every stamp: the aged folder shows changes
  ageFolder(dir.path());

  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures), listFiles(dir.path(), kPictures));
  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures), listFiles(dir.path(), kPictures));
  EXPECT_EQ(cache.reads(), 1);  // unchanged: not read again

  writeRaw(dir / "e.png", "x");  // added
  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures), listFiles(dir.path(), kPictures));
  EXPECT_EQ(cache.reads(), 2);

  ageFolder(dir.path());
  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures).size(), 4u);
  EXPECT_EQ(cache.reads(), 3);
  fs::remove(dir / "a.gif");  // removed
  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures), listFiles(dir.path(), kPictures));
  EXPECT_EQ(cache.reads(), 4);

  ageFolder(dir.path());
  takeAndReturn(cache, dir.path(), kPictures);
  fs::rename(dir / "c.jpg", dir / "c.txt");  // renamed out of the patterns
  EXPECT_EQ(takeAndReturn(cache, dir.path(), kPictures), listFiles(dir.path(), kPictures));

  // A list not given back (a stopped article) is read again; so is one taken while
  // lent, and a folder that is gone gives nothing.
  ageFolder(dir.path());
  const long long before = cache.reads();
  const auto lent = cache.take(dir.path(), kPictures);
  EXPECT_EQ(cache.take(dir.path(), kPictures), lent);
  EXPECT_EQ(cache.reads(), before + 2);
  fs::remove_all(dir / "sub.gif");
  EXPECT_TRUE(cache.take(dir / "missing", kPictures).empty());
}

TEST(ListingCache, FolderChangedWithinTheRacyWindowIsReadEveryTime) {
  TempDir dir;
  writeRaw(dir / "a.txt", "x");
  ListingCache cache;  // the fresh folder changed just now
  takeAndReturn(cache, dir.path(), "*.txt");
  writeRaw(dir / "b.txt", "x");  // may share the clock tick of the first write
  EXPECT_EQ(takeAndReturn(cache, dir.path(), "*.txt").size(), 2u);
  EXPECT_EQ(cache.reads(), 2);
}

}  // namespace
}  // namespace quillary
