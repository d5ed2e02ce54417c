/*
 * Tests the job that deletes near-duplicate library items. The fixture writes text items under the
 * key of their GBK bytes, records joke usage counts in the ledger, writes pictures with a caption
 * and link trailer, and backdates each file's modification time, so the job's choice of which
 * near-copy to keep can be checked. Each test builds the folder, runs runDedupe through the
 * fixture's context, then checks the files left and the text on the form.
 */
#include "library/dedupe_job.hpp"

#include <gtest/gtest.h>

#include "library/material_library.hpp"
#include "library/usage_ledger.hpp"
#include "library_fixture.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"
#include "test_pictures.hpp"

namespace quillary {
namespace {

using testing::fileNames;
using testing::LibraryFixture;
using testing::writeFile;

const std::string kJoke =
    "小明考试得了零分，回家跟爸爸说：老师说我的答案很有创意，只是和标准答案不太一样而已。";
const std::string kOther =
    "一只乌龟去超市买东西，走到门口发现超市已经关门了，第二天它又去，结果超市装修了。";

struct DedupeFixture : LibraryFixture {
  std::vector<std::string> log;
  // Points the job's screen folder at the fixture's "gif" folder.
  DedupeFixture() { form.setText(ctl::ScreenFolder, pathToUtf8(gif)); }
  std::filesystem::path joke(const std::string& text, long long uses, int ageHours) {
    const auto path = gif / (itemKey(toGbk(text)) + ".txt");
    writeFile(path, toGbk(text));
    age(path, ageHours);
    // With uses of 0, no ledger entry is written; ledgerGet reads a missing key as 0.
    if (uses) {
      EXPECT_TRUE(ledgerPut(jokeLedgerPath(runDir), itemKey(toGbk(text)), uses));
    }
    return path;
  }
  std::filesystem::path picture(const std::string& name, const std::string& bytes, int ageHours) {
    const auto path = gif / name;
    writeFile(path, pictureItemBytes(bytes, name, "http://x/" + name));
    age(path, ageHours);
    return path;
  }
  // Moves the modification time back by the given hours, so a larger ageHours makes an older file.
  static void age(const std::filesystem::path& path, int hours) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
  }
  void run() {
    auto ctx = context();
    runDedupe(ctx);
  }
  // The exact log line for one removal: two spaces before the second part and a CRLF ending.
  std::string line(const std::filesystem::path& removed, const std::filesystem::path& kept) {
    return "近似重复，已删除：" + pathToUtf8(removed) + "  近似于：" + pathToUtf8(kept) + "\r\n";
  }
};

// Three near-copies of kJoke have 3 uses at 30 h, 1 use at 10 h and 1 use at 20 h. The two with 1
// use tie, so the older one, at 20 h, is kept. The same pattern as PNG (1 h) and JPEG (5 h) keeps
// the older JPEG. The other joke and the other pattern have no near-copy, so 3 items go.
TEST(Dedupe, KeepsTheLeastUsedThenOldestOfEachGroupAndLogsWhatEachRemovalCopied) {
  DedupeFixture f;
  const auto used3 = f.joke(kJoke, 3, 30);
  const auto used1Newer = f.joke(kJoke + "哈哈哈", 1, 10);
  const auto used1Older = f.joke(
      "小明考试得了0分，回家跟爸爸说：老师说我的答案很有创意，只是和标准答案不太一样而已！", 1, 20);
  const auto other = f.joke(kOther, 0, 1);
  const auto picture = testing::patternPicture(160, 120, 4);
  const auto newerPicture = f.picture("p1.png", testing::encodePng(picture), 1);
  const auto olderPicture = f.picture("p2.jpg", testing::encodeJpeg(picture, 70), 5);
  const auto otherPicture =
      f.picture("p3.png", testing::encodePng(testing::patternPicture(160, 120, 5)), 9);
  f.run();

  // fileNames returns sorted names, so expected is sorted before comparing.
  std::vector<std::string> left = fileNames(f.gif);
  std::vector<std::string> expected = {used1Older.filename().string(), other.filename().string(),
                                       "p2.jpg", "p3.png"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  const std::string log = f.form.text(ctl::ScreenLog);
  EXPECT_NE(log.find(f.line(used3, used1Older)), std::string::npos) << log;
  EXPECT_NE(log.find(f.line(used1Newer, used1Older)), std::string::npos) << log;
  EXPECT_NE(log.find(f.line(newerPicture, olderPicture)), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("去重，任务完成，删除了3个近似重复的素材\r\n")) << log;
  EXPECT_EQ(f.form.text(ctl::StartDedupe), "去重");
  (void)otherPicture;
}

TEST(Dedupe, AThresholdOfZeroLeavesThatKindAlone) {
  DedupeFixture f;
  f.joke(kJoke, 0, 2);
  f.joke(kJoke + "哈哈", 0, 1);
  const auto picture = testing::patternPicture(160, 120, 4);
  f.picture("p1.png", testing::encodePng(picture), 1);
  f.picture("p2.png", testing::encodePng(testing::resized(picture, 80, 60)), 2);
  // A distance of 0 turns off picture grouping, while the near-copy jokes still lose one of the
  // pair.
  f.form.setText(ctl::PictureDistance, "0");
  f.run();
  EXPECT_EQ(fileNames(f.gif).size(), 3u) << "one joke went, both pictures stay";
  EXPECT_TRUE(std::filesystem::exists(f.gif / "p1.png"));
  EXPECT_TRUE(std::filesystem::exists(f.gif / "p2.png"));
}

TEST(Dedupe, AStopEndsTheRunBeforeAnythingMoreIsDeleted) {
  DedupeFixture f;
  f.joke(kJoke, 0, 2);
  f.joke(kJoke + "哈哈", 0, 1);
  // The stop is requested before the run starts, so the job throws at once and both near-copies
  // survive.
  f.stop.request_stop();
  auto ctx = f.context();
  EXPECT_THROW(runDedupe(ctx), JobStopped);
  EXPECT_EQ(fileNames(f.gif).size(), 2u);
}

}  // namespace
}  // namespace quillary
