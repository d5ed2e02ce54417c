// "去重" from its button on the page "数据筛选", with the program's own job.
#include "gui_fixture.hpp"
#include "library/material_library.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

// Two near-copies of one joke go into the gif folder, and the program's own dedupe job is started
// from its button. The copy made an hour older is the one expected to stay, and the removal is
// expected in the screen log.
TEST_F(GuiTest, DedupeButtonRemovesANearCopyAndLogsIt) {
  open();
  const auto gif = runDir() / "gif";
  const std::string joke = "老婆问我：你爱我吗？我说：爱。她说：那你把手机给我看看。我说：不爱了。";
  ASSERT_TRUE(writeTextItem(gif, joke));
  ASSERT_TRUE(writeTextItem(gif, joke + "哈哈哈"));
  // An item's file name is itemKey of the text's GBK bytes plus ".txt", so the test can name both
  // files without listing the folder.
  const auto kept = gif / (itemKey(toGbk(joke)) + ".txt");
  // Moving the first copy's modification time back one hour makes it the older of the pair.
  std::filesystem::last_write_time(kept,
                                   std::filesystem::last_write_time(kept) - std::chrono::hours(1));

  ASSERT_EQ(window().text(ctl::StartDedupe), "去重");
  click(ctl::StartDedupe);
  // The job writes "去重，任务完成" to the screen log when it ends, so waiting on that text waits for the
  // whole pass.
  ASSERT_TRUE(serveUntil(
      [&] { return window().text(ctl::ScreenLog).find("去重，任务完成") != std::string::npos; }));
  const std::string removed = pathToUtf8(gif / (itemKey(toGbk(joke + "哈哈哈")) + ".txt"));
  EXPECT_NE(window()
                .text(ctl::ScreenLog)
                .find("近似重复，已删除：" + removed + "  近似于：" + pathToUtf8(kept)),
            std::string::npos);
  EXPECT_EQ(listFiles(gif, "*.txt"), std::vector<std::filesystem::path>{kept});
  // After the pass the button's caption returns to "去重"; this waits for that rather than checking
  // it at once.
  ASSERT_TRUE(serveUntil([&] { return window().text(ctl::StartDedupe) == "去重"; }));
}

}  // namespace
}  // namespace quillary::testing
