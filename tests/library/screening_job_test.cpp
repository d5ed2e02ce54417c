/*
 * Tests runScreening, which reads a block-word list from its box, writes the cleaned list back,
 * and deletes the GBK text items and captioned pictures in the screen folder that contain a word.
 * The log is checked line by line. Each hit gets a numbered header and a path line, and every run
 * ends with the text-pass and picture-pass completion texts. FolderAfterReadForm hooks the job's
 * serialized form calls to make one delete fail, and other tests cover stopping, byte-boundary
 * matching and ordering across threads.
 */
#include "library/screening_job.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "library/material_library.hpp"
#include "library_fixture.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

using testing::LibraryFixture;
using testing::pictureBytes;
using testing::writeFile;

struct ScreeningFixture : LibraryFixture {
  // Screens the library folder itself.
  ScreeningFixture() { form.setText(ctl::ScreenFolder, pathToUtf8(gif)); }
  // Writes the text in GBK, the encoding the job matches words in.
  std::filesystem::path text(std::string_view name, std::string_view utf8) {
    writeFile(gif / name, toGbk(utf8));
    return gif / name;
  }
  void run() {
    auto ctx = context();
    runScreening(ctx);
  }
  std::string log() { return form.text(ctl::ScreenLog); }
};

// Builds the log entry for one deleted text item. n is the item's 1-based position in the folder
// listing, not a count of hits, so two words in one item share the same n.
std::string textLine(std::size_t n, const std::filesystem::path& p, std::string_view word) {
  return "----段子文案" + std::to_string(n) + "----\r\n" + pathToUtf8(p) + "  发现违禁词：" +
         std::string(word) + " 已删除\r\n";
}

TEST(Screening, WordListIsCleanedIntoItsBoxAndWordsMatchWithExactCase) {
  ScreeningFixture f;
  // Empty lines, and lines of only spaces or a tab that are not the first line, are dropped. Lines
  // with words keep their exact case.
  f.form.setText(ctl::BlockWords, "\r\n微信\r\n\r\n   \r\n\t\r\nQQ\r\n\r\n");
  const auto lower = f.text("lower.txt", "加我qq聊天吧");
  const auto upper = f.text("upper.txt", "加我QQ聊天吧");
  const auto clean = f.text("clean.txt", "今天天气很好");
  f.run();
  EXPECT_EQ(f.form.text(ctl::BlockWords), "微信\r\nQQ");
  EXPECT_TRUE(std::filesystem::exists(lower));
  EXPECT_TRUE(std::filesystem::exists(clean));
  // "QQ" matches only the upper-case text; "qq" is kept.
  EXPECT_FALSE(std::filesystem::exists(upper));
}

TEST(Screening, FirstLineOfSpacesStaysAndMatchesTextsHoldingThem) {
  ScreeningFixture f;
  // A first line of only spaces survives cleaning and is itself a block word, so any text holding
  // two spaces is deleted.
  f.form.setText(ctl::BlockWords, "  \r\n\r\n公众号");
  const auto spaced = f.text("a.txt", "有  两个空格");
  const auto plain = f.text("b.txt", "没有空格");
  f.run();
  EXPECT_EQ(f.form.text(ctl::BlockWords), "  \r\n公众号");
  EXPECT_FALSE(std::filesystem::exists(spaced));
  EXPECT_TRUE(std::filesystem::exists(plain));
}

TEST(Screening, TextWithTwoWordsIsDeletedOnceAndLoggedTwiceThenPicturePass) {
  ScreeningFixture f;
  f.form.setText(ctl::BlockWords, "微信\r\nQQ\r\n公众号");
  const auto item = f.text("only.txt", "关注公众号，加微信");
  f.run();
  EXPECT_FALSE(std::filesystem::exists(item));
  // The item is deleted once, with one log entry per word. Entries follow the word list's order
  // (微信 before 公众号) rather than where the words appear in the text. A text pass without hits
  // writes only its completion text.
  EXPECT_EQ(f.log(), textLine(1, item, "微信") + textLine(1, item, "公众号") +
                         "段子处理，任务完成图片关键词检测，任务完成");
}

TEST(Screening, PicturesAreJudgedByTheirTrailerCaptionOnly) {
  ScreeningFixture f;
  f.form.setText(ctl::BlockWords, "微信");
  // Caption holds the word: deleted.
  const auto bad = f.gif / "bad.gif";
  EXPECT_TRUE(writePictureItem(bad, pictureBytes(6000), "扫码加微信", "http://h/a.gif"));
  // File name holds the word, caption does not: kept.
  const auto named = f.gif / "微信.jpg";
  EXPECT_TRUE(writePictureItem(named, pictureBytes(6000, 1), "一只猫", "http://h/b.jpg"));
  // No trailer, the word's GBK bytes inside the picture and in the name: kept.
  const auto plain = f.gif / "微信好友.png";
  // Raw bytes with no caption trailer: the GBK word inside the picture data is not looked for.
  writeFile(plain, pictureBytes(3000) + toGbk("微信") + pictureBytes(100));
  // A text item is not a picture, and ".jpeg" is.
  const auto jpeg = f.gif / "x.jpeg";
  EXPECT_TRUE(writePictureItem(jpeg, pictureBytes(6000, 2), "加微信", "http://h/c.jpeg"));
  f.run();
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_FALSE(std::filesystem::exists(jpeg));
  EXPECT_TRUE(std::filesystem::exists(named));
  EXPECT_TRUE(std::filesystem::exists(plain));

  const std::string log = f.log();
  // Picture entries carry their own header and come after the text pass's completion text.
  EXPECT_TRUE(log.starts_with("段子处理，任务完成----图片文案")) << log;
  EXPECT_TRUE(log.ends_with(" 已删除\r\n图片关键词检测，任务完成")) << log;
  EXPECT_NE(log.find(pathToUtf8(bad) + "  发现违禁词：微信 已删除\r\n"), std::string::npos);
  EXPECT_NE(log.find(pathToUtf8(jpeg) + "  发现违禁词：微信 已删除\r\n"), std::string::npos);
}

TEST(Screening, NoMatchAcrossDoubleByteCharacters) {
  ScreeningFixture f;
  // "\xB0\xB0\xA1\xA1" are two characters whose middle bytes spell "啊".
  f.form.setText(ctl::BlockWords, "啊\r\nQQ");
  const auto item = f.gif / "k.txt";
  // "\x81\x51" is one double-byte character whose second byte equals 'Q'. Together with the
  // following "Q" the bytes would spell "QQ" if matching ignored character boundaries.
  writeFile(item, std::string("\xB0\xB0\xA1\xA1") + "\x81\x51" + "Q");
  f.run();
  EXPECT_TRUE(std::filesystem::exists(item));
  EXPECT_EQ(f.log(), "段子处理，任务完成图片关键词检测，任务完成");
}

TEST(Screening, EmptyListOrMissingFolderGivesOnlyTheCompletionTexts) {
  ScreeningFixture f;
  f.form.setText(ctl::BlockWords, "\r\n\r\n");
  const auto item = f.text("a.txt", "任何内容");
  f.run();
  EXPECT_TRUE(std::filesystem::exists(item));
  // A list of only empty lines is cleaned to an empty box, and no item is deleted.
  EXPECT_EQ(f.form.text(ctl::BlockWords), "");
  EXPECT_EQ(f.log(), "段子处理，任务完成图片关键词检测，任务完成");

  ScreeningFixture g;
  // A folder that does not exist is not an error; only the completion texts are logged.
  g.form.setText(ctl::ScreenFolder, pathToUtf8(g.runDir / "missing"));
  g.run();
  EXPECT_EQ(g.log(), "段子处理，任务完成图片关键词检测，任务完成");
}

// Puts a folder where an item was as soon as the job has read the item, so the
// delete that follows really fails (a folder is not unlinked), also for root.
class FolderAfterReadForm : public MemoryForm {
 public:
  // IN_CLOSE_NOWRITE fires when the item, opened without writing, is closed, which is when the job
  // has finished reading it.
  explicit FolderAfterReadForm(std::filesystem::path item)
      : item_(std::move(item)), events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(events_, item_.c_str(), IN_CLOSE_NOWRITE);
  }
  ~FolderAfterReadForm() override { ::close(events_); }
  void runSerialized(const std::function<void()>& fn) override {
    // Aligned so the buffer could hold inotify_event records; only the fact that the read
    // succeeded is used.
    alignas(inotify_event) char buffer[4096];
    // The descriptor is nonblocking, so before the read event arrives the read fails and nothing
    // happens. The swap is done at most once.
    if (!swapped_ && ::read(events_, buffer, sizeof buffer) > 0) {
      std::filesystem::remove(item_);
      // The folder has an entry inside, so even a removal that takes empty directories fails.
      std::filesystem::create_directories(item_ / "inside");
      swapped_ = true;
    }
    // The swap happens before the job's serialized step runs, so that step's delete meets the
    // folder.
    MemoryForm::runSerialized(fn);
  }

 private:
  std::filesystem::path item_;
  int events_;
  bool swapped_ = false;
};

TEST(Screening, FailedDeleteIsLoggedWithPathAndReasonAndTheJobGoesOn) {
  ScreeningFixture f;
  const auto stuck = f.text("stuck.txt", "加微信");
  const auto gone = f.text("gone.txt", "也加微信");
  FolderAfterReadForm form(stuck);
  form.setText(ctl::ScreenFolder, pathToUtf8(f.gif));
  form.setText(ctl::BlockWords, "微信\r\nQQ\r\n加");
  // Builds the context by hand so the job talks to this form instead of the fixture's.
  JobContext ctx(form, f.stop.get_token(), f.pacer, f.runDir, f.services);
  runScreening(ctx);

  const std::string log = form.text(ctl::ScreenLog);
  // One failure line for the file, not one per word; never "已删除" for it.
  const std::string failed = pathToUtf8(stuck) + "  发现违禁词：微信\r\n删除失败：" +
                             pathToUtf8(stuck) + "：这是一个文件夹\r\n";
  EXPECT_NE(log.find(failed), std::string::npos) << log;
  EXPECT_EQ(log.find(pathToUtf8(stuck) + "  发现违禁词：微信 已删除"), std::string::npos) << log;
  EXPECT_EQ(log.find(pathToUtf8(stuck) + "  发现违禁词：加"), std::string::npos) << log;
  // The job goes on to the next item, which is deleted as usual.
  EXPECT_NE(log.find(pathToUtf8(gone) + "  发现违禁词：加 已删除\r\n"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(log.ends_with("段子处理，任务完成图片关键词检测，任务完成")) << log;
}

TEST(Screening, StopEndsTheRunWithoutFurtherDeletions) {
  ScreeningFixture f;
  f.form.setText(ctl::BlockWords, "微信");
  const auto item = f.text("a.txt", "加微信");
  // A stop requested before the run makes the job throw before it deletes or logs anything.
  f.stop.request_stop();
  auto ctx = f.context();
  EXPECT_THROW(runScreening(ctx), JobStopped);
  EXPECT_TRUE(std::filesystem::exists(item));
  EXPECT_EQ(f.log(), "");
}

TEST(Screening, ManyItemsReadOnEveryCoreAreLoggedInListingOrder) {
  // Enough items for several blocks read by different threads.
  ScreeningFixture f;
  f.form.setText(ctl::BlockWords, "微信\r\nQQ");
  // Of k in 0..299, 43 are multiples of 7 and hold both words. A further 51 are multiples of 5 but
  // not of 7 (60 multiples of 5 minus 9 of 35) and hold only 微信.
  for (int k = 0; k < 300; ++k) {
    const std::string body = "第" + std::to_string(k) + "条";
    f.text(std::to_string(k) + ".txt", k % 7 == 0   ? body + "QQ和微信"
                                       : k % 5 == 0 ? body + "微信"
                                                    : body);
  }
  // The expected log is built from the job's own listing order, because the numeric file names do
  // not sort as numbers.
  const auto listed = listItems(f.gif, kTextItemPattern);
  std::string expected;
  for (std::size_t n = 1; n <= listed.size(); ++n) {
    const int k = std::stoi(pathToUtf8(listed[n - 1].stem()));
    if (k % 7 == 0)
      expected += textLine(n, listed[n - 1], "微信") + textLine(n, listed[n - 1], "QQ");
    else if (k % 5 == 0)
      expected += textLine(n, listed[n - 1], "微信");
  }
  f.run();
  EXPECT_EQ(f.log(), expected + "段子处理，任务完成图片关键词检测，任务完成");
  // 300 - 43 - 51 = 206 text items remain.
  EXPECT_EQ(listItems(f.gif, kTextItemPattern).size(), 300u - 43u - 51u);
}

}  // namespace
}  // namespace quillary
