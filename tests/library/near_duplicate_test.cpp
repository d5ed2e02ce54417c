/*
 * Tests that near-copies of jokes and pictures are found and skipped. It covers three layers: the
 * text signature and picture hash with their similarity measures, the on-disk NearDuplicateIndex
 * that follows a library folder, and the collection and import jobs that consult that index. The
 * job tests drive a ScriptedService. Its collection script ends by requesting the stop, so
 * runCollection is expected to throw JobStopped once the queued replies are used up.
 */
#include <gtest/gtest.h>

#include "library/collection_job.hpp"
#include "library/import_job.hpp"
#include "library/material_library.hpp"
#include "library/near_duplicate_index.hpp"
#include "library/picture_fingerprint.hpp"
#include "library/text_fingerprint.hpp"
#include "library_fixture.hpp"
#include "scripted_service.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"
#include "test_pictures.hpp"

namespace quillary {
namespace {

using testing::encodeJpeg;
using testing::encodePng;
using testing::fileNames;
using testing::jokeJson;
using testing::LibraryFixture;
using testing::patternPicture;
using testing::resized;
using testing::ScriptedService;
using testing::writeFile;

const std::string kJoke =
    "老师问小明：你为什么上课睡觉？小明说：因为我梦见了您在讲课，不想错过。老师听了，气得说不出话来"
    "。";

// Compares signatures with estimatedSimilarity. It dereferences both signatures, so it is only
// used on texts that keep some characters after normalization.
double similarity(std::string_view a, std::string_view b) {
  return estimatedSimilarity(*jokeSignature(a), *jokeSignature(b));
}

// Copies must score at least 0.8, the default threshold. Different jokes must stay below 0.5,
// which leaves a margin between the two groups rather than one cut-off.
TEST(NearDuplicates, JokeCopiesWithOtherPunctuationWidthOrAFewWordsReachTheDefaultThreshold) {
  const std::string digits =
      "有个人买了12个鸡蛋，回家一数只有11个，他去找老板，老板说：你数错了，是我给你多算了1个。";
  struct Case {
    std::string_view what;
    std::string a, b;
    bool copies;
  } cases[] = {
      {"other punctuation and spaces", kJoke,
       "老师问小明 你为什么上课睡觉 小明说 因为我梦见了您在讲课 不想错过!! 老师听了 气得说不出话来",
       true},
      {"a trailing 哈哈", kJoke, kJoke + "哈哈哈", true},
      {"full-width digits", digits,
       "有个人买了１２个鸡蛋，回家一数只有１１个，他去找老板，老板说：你数错了，是我给你多算了１个"
       "。",
       true},
      {"Latin case and width",
       "今天学了一个单词：HELLO，老师说读作哈喽，同桌说读作嗨喽，最后我们都被罚站了。",
       "今天学了一个单词：ｈｅｌｌｏ，老师说读作哈喽，同桌说读作嗨喽，最后我们都被罚站了。", true},
      {"another joke", kJoke, digits, false},
      {"same start, other story", kJoke,
       "老师问小明：你为什么上课吃东西？小明说：因为早上起晚了没吃饭。老师说那你下课再吃。", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    if (c.copies) {
      EXPECT_GE(similarity(c.a, c.b), 0.8);
    } else {
      EXPECT_LT(similarity(c.a, c.b), 0.5);
    }
  }
  // Text made only of punctuation and spaces gives an empty signature, so there is nothing to
  // compare it with.
  EXPECT_FALSE(jokeSignature("，。！？ …… "));  // nothing left to compare
  // Normalization folds full-width letters and digits to ASCII, lowercases, and drops punctuation
  // and spaces: "Ａｂ，Ｃ１ ２" becomes "abc12".
  EXPECT_EQ(normalizeJokeText("Ａｂ，Ｃ１ ２"), U"abc12");
}

TEST(NearDuplicates, PictureHashSurvivesReencodingAndResizingButTellsPicturesApart) {
  const auto original = patternPicture(320, 240, 1);
  const auto hash = pictureHash(encodePng(original));
  ASSERT_TRUE(hash);
  // A quality-60 JPEG and a half-size copy must stay within 6 differing bits of the PNG's hash,
  // while a picture drawn from another seed must differ by more than 6.
  EXPECT_LE(hammingDistance(*hash, *pictureHash(encodeJpeg(original, 60))), 6);
  EXPECT_LE(hammingDistance(*hash, *pictureHash(encodePng(resized(original, 160, 120)))), 6);
  EXPECT_GT(hammingDistance(*hash, *pictureHash(encodePng(patternPicture(320, 240, 2)))), 6);
  // Not pictures, or nothing to compare: no hash.
  EXPECT_FALSE(pictureHash("GIF89a not really"));
  // A flat picture, every channel 200, has no structure to hash, so it gets no hash.
  EXPECT_FALSE(
      pictureHash(encodePng(testing::Rgb{16, 16, std::vector<unsigned char>(16 * 16 * 3, 200)})));
}

struct IndexFixture : LibraryFixture {
  // The index file is derived from both the run directory and the library folder.
  std::filesystem::path indexFile = NearDuplicateIndex::indexFileFor(runDir, gif);
  void joke(std::string_view text) { ASSERT_TRUE(writeTextItem(gif, text)); }
  std::size_t matches(const NearDuplicateIndex& index, std::string_view text) {
    std::size_t n = 0;
    // Counts the stored text items whose similarity to this text reaches 0.8; the callback's index
    // and score arguments are ignored.
    index.forEachTextMatch(*jokeSignature(text), 0.8, [&](std::size_t, double) { ++n; });
    return n;
  }
};

TEST(NearDuplicates, IndexFollowsTheFolderAndIsRebuiltWhenDamagedOrOfAnotherFolder) {
  IndexFixture f;
  f.joke(kJoke);
  f.joke("另一个完全不同的笑话，讲的是一只猫和一条狗在公园里比赛跑步的故事。");
  writeFile(f.gif / "a.png", encodePng(patternPicture(64, 64, 3)));
  {
    NearDuplicateIndex index(f.gif, f.indexFile);
    EXPECT_TRUE(index.sync());
    EXPECT_EQ(index.liveCount(), 3u);
    // Only the original joke matches. The other joke is too different, and the picture is not a
    // text item.
    EXPECT_EQ(f.matches(index, kJoke + "哈哈"), 1u);
    ASSERT_TRUE(index.save());
  }
  // Unchanged folder: nothing to do. Then one item goes, one comes.
  {
    NearDuplicateIndex index(f.gif, f.indexFile);
    // sync reports false when the folder has not changed since the saved index.
    EXPECT_FALSE(index.sync());
    EXPECT_EQ(index.liveCount(), 3u);
    // Text items are named after the item key of the joke's GBK bytes.
    std::filesystem::remove(f.gif / (itemKey(toGbk(kJoke)) + ".txt"));
    f.joke("第三个笑话：我问妈妈为什么天是蓝的，妈妈说因为你的作业还没写完。");
    EXPECT_TRUE(index.sync());
    // One item was removed and one added, so the count stays at 3 while the contents have changed.
    EXPECT_EQ(index.liveCount(), 3u);
    // With the original gone, its entry must no longer match.
    EXPECT_EQ(f.matches(index, kJoke), 0u);
    ASSERT_TRUE(index.save());
  }
  // A damaged index (cut short) and one stored for another folder are rebuilt.
  for (const bool otherFolder : {false, true}) {
    SCOPED_TRACE(otherFolder ? "other folder" : "damaged");
    std::string stored = readFileBytes(f.indexFile);
    if (otherFolder) {
      // The copy carries the first folder's index, but it is opened for an empty folder. sync must
      // discard it, which leaves nothing live.
      std::filesystem::copy_file(f.indexFile, f.runDir / "copy.idx");
      std::filesystem::create_directories(f.runDir / "elsewhere");
      NearDuplicateIndex other(f.runDir / "elsewhere", f.runDir / "copy.idx");
      EXPECT_TRUE(other.sync());
      EXPECT_EQ(other.liveCount(), 0u);
      continue;
    }
    // Cutting the file to half its length damages it. The index must then be rebuilt from the
    // folder's three items.
    writeFile(f.indexFile, stored.substr(0, stored.size() / 2));
    NearDuplicateIndex index(f.gif, f.indexFile);
    EXPECT_TRUE(index.sync());
    EXPECT_EQ(index.liveCount(), 3u);
  }
}

// Points the collection job at the scripted service. It checks ShowLog so that skip lines also
// reach the log box.
struct CollectionFixture : LibraryFixture {
  ScriptedService service{stop};
  CollectionFixture() {
    services.collectEndpoint = service.base();
    form.setChecked(ctl::ShowLog, true);
  }
  void run() {
    auto ctx = context();
    EXPECT_THROW(runCollection(ctx), JobStopped);
  }
};

TEST(NearDuplicates, CollectionSkipsANearCopyWithALogLineAndStoresAllWhenTurnedOff) {
  // A threshold of "0" turns the check off, so both the joke and its near-copy are stored.
  for (const char* threshold : {"0.8", "0"}) {
    SCOPED_TRACE(threshold);
    CollectionFixture f;
    f.form.setText(ctl::JokeSimilarity, threshold);
    f.service.reply(jokeJson(kJoke));
    f.service.reply(jokeJson(kJoke + "哈哈哈哈"));
    f.run();
    // The trailing 哈哈哈哈 keeps the second reply above the 0.8 threshold; the first case of the
    // earlier test shows a similar suffix doing so.
    const bool on = std::string(threshold) != "0";
    EXPECT_EQ(fileNames(f.gif).size(), on ? 1u : 2u);
    const std::string line = "近似重复，跳过：" + kJoke + "哈哈哈哈";
    EXPECT_EQ(f.form.text(ctl::LogBox).find(line) != std::string::npos, on);
    if (on) {
      EXPECT_EQ(f.form.text(ctl::CollectHint), line);
      // The index of the library was made in the run directory's data folder.
      EXPECT_TRUE(std::filesystem::exists(NearDuplicateIndex::indexFileFor(f.runDir, f.gif)));
    }
  }
}

TEST(NearDuplicates, ACopyWhoseOriginalWasDeletedIsStoredAfterAll) {
  CollectionFixture f;
  ASSERT_TRUE(writeTextItem(f.gif, kJoke));
  {
    // Builds and saves an index that still lists the original before the original is deleted.
    NearDuplicateIndex index(f.gif, NearDuplicateIndex::indexFileFor(f.runDir, f.gif));
    index.sync();
    ASSERT_TRUE(index.save());
  }
  // Generation used the original up after the index was saved; a new index would
  // not know it, the stored one does until it is checked.
  std::filesystem::remove(f.gif / (itemKey(toGbk(kJoke)) + ".txt"));
  f.service.reply(jokeJson(kJoke + "哈哈"));
  f.run();
  // Only the copy remains. The job had to check the stored index against the folder before it
  // could treat the copy as a duplicate.
  EXPECT_EQ(fileNames(f.gif), std::vector<std::string>{itemKey(toGbk(kJoke + "哈哈")) + ".txt"});
}

TEST(NearDuplicates, ImportSkipsAResizedCopyOfALibraryPicture) {
  LibraryFixture f;
  ScriptedService service{f.stop};
  // Answers each upload with a link built from the uploaded file's key.
  service.uploadHandler = [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(service.base() + "/u/" + req.get_param_value("file"), "text/plain");
  };
  f.services.linkEndpoint = service.base();
  const auto source = f.runDir / "mine";
  std::filesystem::create_directories(source);
  f.form.setText(ctl::ImportFolder, pathToUtf8(source));
  f.form.setText(ctl::LibraryFolder, pathToUtf8(f.gif));
  const auto picture = patternPicture(320, 240, 7);
  writeFile(f.gif / "already.png", encodePng(picture));
  writeFile(source / "small copy.jpg", encodeJpeg(resized(picture, 200, 150), 80));
  writeFile(source / "other.png", encodePng(patternPicture(320, 240, 8)));
  std::vector<std::string> hints;
  f.form.setObserver([&](ControlId id, std::string_view text, bool) {
    if (id == ctl::ImportHint) hints.emplace_back(text);
  });
  auto ctx = f.context();
  runImport(ctx);
  // Only other.png is uploaded; the resized JPEG of already.png is skipped.
  EXPECT_EQ(service.uploads.size(), 1u);
  // The folder holds already.png plus the one imported picture.
  EXPECT_EQ(fileNames(f.gif).size(), 2u);
  EXPECT_NE(std::find(hints.begin(), hints.end(),
                      "近似重复，跳过：" + pathToUtf8(source / "small copy.jpg")),
            hints.end());
  EXPECT_TRUE(std::filesystem::exists(source / "small copy.jpg")) << "a skipped source is kept";
}

}  // namespace
}  // namespace quillary
