/*
 * Exercises the file helpers on real temporary folders. It covers a case-insensitive,
 * character-based wildcard matcher and the folder listing built on it, and atomic writes that go
 * through a temporary file beside the target. It also checks the cleanup of temporaries left by
 * writers that are gone, moves that refuse to replace, and small read, remove, create and UTF-8
 * path helpers. Setup files are written with a plain ofstream, so the helpers under test appear
 * only where their result is checked. The temporary-name test ties atomic writes back to the
 * matcher: no temporary may match any library pattern.
 */
#include "support/file_util.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "common/full_disk.hpp"
#include "common/temp_dir.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode keeps the bytes exactly as given, with no line-ending translation.
void writeRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Keeps only file names, in a set, so comparisons ignore both the folder part and the listing
// order.
std::set<std::string> names(const std::vector<fs::path>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(pathToUtf8(p.filename()));
  return out;
}

// Lists every entry, subfolders and temporaries included, which is what lets a test prove nothing
// was left behind.
std::set<std::string> folderNames(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(pathToUtf8(e.path().filename()));
  return out;
}

// The patterns the library lists its folders with.
const char* const kLibraryPatterns[] = {
    "*.txt", "*.gif|*.jpg|*.png|*.jpeg", "*.*g", "*.*g*", "*.jpg", "*.tx", "*.html"};

TEST(WildcardMatch, MatchesLikeWindowsListing) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // '*' may span dots and any number of characters and '?' stands for exactly one character. Every
  // other character must match in full; a trailing space or extra extension is not ignored.
  const Case cases[] = {
      {"*.txt", "0a1b.txt", true},
      {"*.txt", "0A1B.TXT", true},  // ASCII letters without regard
                                    // to case
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.tx", false},
      {"*.tx", "a.tx", true},
      {"*.tx", "a.txt", false},  // older items only, not current ones
      {"*.*g", "a.jpg", true},
      {"*.*g", "a.PNG", true},
      {"*.*g", "a.jpeg", true},
      {"*.*g", "a.gif", false},
      {"*.*g", "abcg", false},  // needs a dot before the g
      {"*.*g*", "a.jpeg", true},
      {"*.*g*", "a.GIF", true},
      {"*.*g*", "a.jpg.txt", true},
      {"*.*g*", "gag", false},
      {"*.*g*", "a.txt", false},
      {"*.gif", "图片.GIF", true},
      {"?.txt", "中.txt", true},  // "?" is one character, not one byte
      {"??.txt", "中.txt", false},
      {"*.*", "noextension", true},  // "*.*" lists names without a
                                     // dot too
      {"*", "anything.at.all", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.jpg", "x.jpg ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(ListFiles, OnlyMatchingFilesDirectlyInTheFolder) {
  TempDir dir;
  for (const char* name : {"a.txt", "B.GIF", "c.jpeg", "d.tx", "e.png", "f.html", "说明.TXT"}) {
    writeRaw(dir / name, "x");
  }
  // A folder whose name matches '*.txt' must not be listed, and the file inside it shows that
  // listing does not descend.
  fs::create_directory(dir / "sub.txt");
  writeRaw(dir / "sub.txt" / "inner.txt", "x");

  EXPECT_EQ(names(listFiles(dir.path(), "*.txt")), (std::set<std::string>{"a.txt", "说明.TXT"}));
  EXPECT_EQ(names(listFiles(dir.path(), "*.gif|*.jpg|*.png|*.jpeg")),
            (std::set<std::string>{"B.GIF", "c.jpeg", "e.png"}));
  EXPECT_EQ(names(listFiles(dir.path(), "*.tx")), (std::set<std::string>{"d.tx"}));
  // An empty pattern, a missing folder and a file given as the folder each yield an empty list
  // rather than an error.
  EXPECT_TRUE(listFiles(dir.path(), "").empty());
  EXPECT_TRUE(listFiles(dir / "missing", "*.txt").empty());
  EXPECT_TRUE(listFiles(dir / "a.txt", "*").empty());  // a file is no folder

  // File-system order, not sorted: the same order the folder itself yields.
  std::vector<fs::path> direct;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.is_regular_file()) direct.push_back(e.path());
  }
  // '*' matches all seven files, so the whole list must equal the regular files in iteration
  // order.
  EXPECT_EQ(listFiles(dir.path(), "*"), direct);
}

TEST(AtomicWrite, WritesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir / "item.gif";
  // Nine bytes with an embedded NUL, so a write cut at the first zero byte would fail the
  // read-back.
  const std::string first("GIF89a\0\x01\x02", 9);
  ASSERT_TRUE(atomicWrite(target, first));
  EXPECT_EQ(readFileBytes(target), first);
  ASSERT_TRUE(atomicWrite(target, "second"));
  EXPECT_EQ(readFileBytes(target), "second");
  // Empty content still creates the file.
  ASSERT_TRUE(atomicWrite(dir / "empty.txt", ""));
  EXPECT_TRUE(fs::exists(dir / "empty.txt"));
  // Only the two targets remain, so neither write left a temporary behind.
  EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{"item.gif", "empty.txt"}));

  // A missing parent folder is not created, and a folder in the target's place stays a folder.
  EXPECT_FALSE(atomicWrite(dir / "missing" / "x.txt", "x"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(atomicWrite(dir / "folder", "x"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// A write that cannot finish leaves the old file whole and no temporary, and says
// which file and why.
TEST(AtomicWrite, FailureKeepsTheOldFileAndNamesPathAndReason) {
  TempDir dir;
  const fs::path target = dir / "item.txt";
  ASSERT_TRUE(atomicWrite(target, "old"));
  {
    // The guard lives only inside this block, so the read and the writes after it run without it.
    testing::FullDisk full(16);
    const Status written = atomicWrite(target, std::string(64, 'x'));
    ASSERT_FALSE(written);
    // The error text is the UTF-8 path, a full-width colon and a fixed reason.
    EXPECT_EQ(written.error(), pathToUtf8(target) + "：磁盘已满或文件超出大小限制");
  }
  EXPECT_EQ(readFileBytes(target), "old");
  EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{"item.txt"}));

  // A regular file used as a path component gives a different fixed reason.
  writeRaw(dir / "plain", "x");  // a file where a folder must be
  const Status below = atomicWrite(dir / "plain" / "a.txt", "x");
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error(), pathToUtf8(dir / "plain" / "a.txt") + "：路径中有一项不是文件夹");
  // createFolderPath reports the same situation with the requested path somewhere in its message.
  const Status folder = createFolderPath(dir / "plain" / "below");
  EXPECT_NE(folder.error().find(pathToUtf8(dir / "plain" / "below")), std::string::npos)
      << folder.error();
}

TEST(AtomicWrite, TemporaryNamesEscapeEveryLibraryPattern) {
  // The check is repeated over 2000 generated names in case names differ from call to call.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = pathToUtf8(temporaryPathFor(fs::path("gif") / "abc.gif").filename());
    for (const char* patterns : kLibraryPatterns) {
      std::string_view rest = patterns;
      // A pattern list such as the image one is split at '|', and each part is passed to
      // wildcardMatch on its own.
      while (!rest.empty()) {
        const auto bar = rest.find('|');
        const std::string_view one = rest.substr(0, bar);
        ASSERT_FALSE(wildcardMatch(one, name)) << one << " picks up " << name;
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
      }
    }
  }
  // The temporary sits in the same folder as its target.
  EXPECT_EQ(temporaryPathFor(fs::path("gif") / "abc.gif").parent_path(), fs::path("gif"));
}

// What a killed writer left is removed; what a live writer is about to rename, or what
// was written after the job started, stays.
TEST(RemoveStaleTemporaries, OnlyTheLeftoversOfGoneWriters) {
  TempDir dir;
  // A child that exits at once supplies the process id of a writer that is gone.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // its process id now names no process
  const auto gone = std::to_string(child);
  const auto alive = std::to_string(::getpid());
  // Times an hour back count as written before the job started, and an hour ahead as after it.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
  struct Case {
    std::string name;
    fs::file_time_type written;
    bool stays;
  } cases[] = {
      {".~quillary-" + gone + "-00000000000000010000.part", old, false},
      {".~quillary-00000000000000020000.part", old,
       false},  // written before names carried the writer
      {".~quillary-" + alive + "-00000000000000030000.part", old, true},
      {".~quillary-" + gone + "-00000000000000040000.part", later, true},
      {".~quillary-" + gone + "-00000000000000050000.txt", old, true},
      {"0123456789abcdef0123456789abcdef.txt", old, true},
  };
  for (const auto& c : cases) {
    // Each entry is written through atomicWrite and then given its timestamp, so removal sees
    // exactly what the case sets.
    ASSERT_TRUE(atomicWrite(dir / c.name, "x"));
    fs::last_write_time(dir / c.name, c.written);
  }
  // Of the six entries only two are removed: the old '.part' files of the gone writer and of the
  // name without a process id. A live writer's file, a newer one, a '.txt' suffix and an unrelated
  // name all stay.
  EXPECT_EQ(removeStaleTemporaries(dir.path()), 2u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
  // A missing folder removes nothing and returns zero.
  EXPECT_EQ(removeStaleTemporaries(dir / "missing"), 0u);
}

TEST(MoveNoOverwrite, MovesButNeverReplaces) {
  TempDir dir;
  writeRaw(dir / "a.jpg", "picture");
  writeRaw(dir / "taken.jpg", "keep me");

  // When the target exists, the move fails and neither file changes.
  EXPECT_FALSE(moveNoOverwrite(dir / "a.jpg", dir / "taken.jpg"));
  EXPECT_EQ(readFileBytes(dir / "taken.jpg"), "keep me");
  EXPECT_EQ(readFileBytes(dir / "a.jpg"), "picture");

  fs::create_directory(dir / "img");
  EXPECT_TRUE(moveNoOverwrite(dir / "a.jpg", dir / "img" / "a.jpg"));
  EXPECT_FALSE(fs::exists(dir / "a.jpg"));
  EXPECT_EQ(readFileBytes(dir / "img" / "a.jpg"), "picture");

  // A missing source fails and creates nothing at the target.
  EXPECT_FALSE(moveNoOverwrite(dir / "gone.jpg", dir / "img" / "gone.jpg"));
  EXPECT_FALSE(fs::exists(dir / "img" / "gone.jpg"));
}

TEST(FileHelpers, ReadRemoveCreateAndUtf8Paths) {
  TempDir dir;
  // A missing file and a folder both read as empty, with no separate error.
  EXPECT_EQ(readFileBytes(dir / "missing"), "");
  EXPECT_EQ(readFileBytes(dir.path()), "");

  const fs::path chinese = dir.path() / pathFromUtf8("素材 文件.txt");
  // Bytes that are not valid text, with a NUL and a CR LF, must come back unchanged.
  const std::string bytes("\xD6\xD0\x00\xFF\r\n", 5);
  writeRaw(chinese, bytes);
  EXPECT_EQ(readFileBytes(chinese), bytes);
  EXPECT_EQ(pathToUtf8(chinese.filename()), "素材 文件.txt");

  EXPECT_TRUE(removeFile(chinese));
  EXPECT_FALSE(fs::exists(chinese));
  EXPECT_TRUE(removeFile(chinese));  // already gone counts as deleted

  // Nested folders are created, and asking again for a folder that exists still succeeds.
  EXPECT_TRUE(createFolderPath(dir / "html" / "img"));
  EXPECT_TRUE(createFolderPath(dir / "html" / "img"));
  EXPECT_TRUE(fs::is_directory(dir / "html" / "img"));
  writeRaw(dir / "plain", "x");
  // A regular file at the path, or above it, makes folder creation fail.
  EXPECT_FALSE(createFolderPath(dir / "plain"));
  EXPECT_FALSE(createFolderPath(dir / "plain" / "below"));
}

}  // namespace
}  // namespace quillary
