#include "library/collection_job.hpp"

#include <gtest/gtest.h>

#include "common/full_disk.hpp"
#include "library/material_library.hpp"
#include "library_fixture.hpp"
#include "scripted_service.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

using std::chrono::milliseconds;
using testing::fileNames;
using testing::jokeJson;
using testing::LibraryFixture;
using testing::pictureBytes;
using testing::ScriptedService;

struct CollectionFixture : LibraryFixture {
  ScriptedService service{stop};
  int stored = 0;
  CollectionFixture() {
    services.collectEndpoint = service.base();
    services.collectToken = "ab";
    // The texts here differ by a letter or two: near-copies, checked in their own tests.
    form.setText(ctl::JokeSimilarity, "0");
  }
  void pictureMode() { form.setChecked(ctl::CollectJokesWithGif, true); }
  // Runs until the script is used up (the service then requests the stop).
  void run() {
    auto ctx = context();
    ctx.setItemStoredHook([this] { ++stored; });
    EXPECT_THROW(runCollection(ctx), JobStopped);
  }
  std::filesystem::path textItem(std::string_view body) {
    return gif / (itemKey(toGbk(body)) + ".txt");
  }
  std::filesystem::path picture(std::string_view caption, std::string_view ext) {
    return gif / (itemKey(toGbk(caption)) + std::string(ext));
  }
};

TEST(Collection, TextModeStoresTextsOfTwentyBytesOnceAndSkipsWithoutWaiting) {
  CollectionFixture f;
  const std::string t19 = "一二三四五六七八九a";   // 19 GBK bytes
  const std::string t20 = "一二三四五六七八九ab";  // 20 GBK bytes
  const std::string t21 = "一二三四五六七八九abc";
  f.service.reply(jokeJson(t19));
  f.service.reply(jokeJson(t20));
  f.service.reply(jokeJson(t20));  // duplicate: the next request follows at once
  f.service.reply([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;  // an error page: a failed request, asked again after 1 s
    res.set_content("<html>oops</html>", "text/html");
  });
  f.service.reply(jokeJson(t21));
  f.run();

  ASSERT_EQ(fileNames(f.gif).size(), 2u);
  EXPECT_EQ(readFileBytes(f.textItem(t20)), toGbk(t20));
  EXPECT_EQ(readFileBytes(f.textItem(t21)), toGbk(t21));
  EXPECT_FALSE(std::filesystem::exists(f.textItem(t19)));
  EXPECT_EQ(f.waits(), (std::vector<milliseconds>{milliseconds(2000), milliseconds(1000),
                                                  milliseconds(2000)}));
  EXPECT_EQ(f.stored, 2);
  ASSERT_EQ(f.service.collectBodies.size(), 6u);
  for (const auto& body : f.service.collectBodies) EXPECT_EQ(body, "type=duanzi&token=ab");
  EXPECT_EQ(f.service.contentTypes[0], "application/x-www-form-urlencoded");
  EXPECT_EQ(f.form.text(ctl::CollectHint), "采集到数据：" + t21 + "\r\n2秒后继续");
}

TEST(Collection, PictureModeDownloadsChecksSizeStatusAndCaptionKey) {
  CollectionFixture f;
  f.pictureMode();
  const std::string base = f.service.base();
  f.service.reply(jokeJson("没有图片的长标题长标题长标题", ""));  // empty img: skipped
  f.service.reply(jokeJson("小图", base + "/pic/5023/a.gif"));    // too small
  f.service.reply(jokeJson("够大", base + "/pic/5024/b.png"));    // stored
  f.service.reply(jokeJson("够大", base + "/pic/6000/c.png"));    // caption known: no download
  f.service.reply(jokeJson("错误页", base + "/err/6000/x.gif"));  // 404 page: not a picture, 1 s
  f.service.reply(jokeJson("无扩展", base + "/pic/6000/noext"));  // ".gif" despite the host's dots
  f.run();

  ASSERT_EQ(fileNames(f.gif).size(), 2u);
  const std::string stored = readFileBytes(f.picture("够大", ".png"));
  EXPECT_EQ(stored, pictureItemBytes(pictureBytes(5024), "够大", base + "/pic/5024/b.png"));
  const std::string noext = readFileBytes(f.picture("无扩展", ".gif"));
  EXPECT_EQ(readCaption(noext), "无扩展");
  EXPECT_EQ(readLink(noext), base + "/pic/6000/noext");
  EXPECT_EQ(f.service.downloads, (std::vector<std::string>{"/pic/5023/a.gif", "/pic/5024/b.png",
                                                           "/err/6000/x.gif", "/pic/6000/noext"}));
  EXPECT_EQ(f.waits(), (std::vector<milliseconds>{milliseconds(2000), milliseconds(1000),
                                                  milliseconds(2000)}));
  for (const auto& body : f.service.collectBodies) EXPECT_EQ(body, "type=duanzigif&token=ab");
  EXPECT_EQ(f.form.text(ctl::CollectHint),
            "采集到数据：无扩展\r\nimg:" + base + "/pic/6000/noext\r\n2秒后继续");
}

// Error statuses never become items, whatever their body, and every failed request
// is followed by the 1 s wait, so a broken service is not hammered.
TEST(Collection, FailedRequestsAreNeverItemsAndAreFollowedByOneSecond) {
  CollectionFixture f;
  const std::string joke = "这是一条足够长的段子文本内容";
  f.service.reply([&](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(jokeJson(joke), "application/json");
  });
  f.service.reply([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>维护中</html>", "text/html");  // 200, not JSON
  });
  f.run();
  EXPECT_TRUE(fileNames(f.gif).empty());
  EXPECT_EQ(f.stored, 0);
  EXPECT_EQ(f.waits(), (std::vector<milliseconds>(2, milliseconds(1000))));

  CollectionFixture p;
  p.pictureMode();
  p.service.reply(jokeJson("断开的下载", p.service.base() + "/cut/20000/x.gif"));
  p.service.reply([&](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content(jokeJson("错误页里的图", p.service.base() + "/pic/6000/y.gif"),
                    "application/json");
  });
  p.run();
  EXPECT_TRUE(fileNames(p.gif).empty());
  EXPECT_EQ(p.service.downloads, std::vector<std::string>{"/cut/20000/x.gif"});
  EXPECT_EQ(p.waits(), (std::vector<milliseconds>(2, milliseconds(1000))));
}

// A library that cannot take the item ends the run with the reason on the label,
// rather than "2秒后继续" forever (and a batch run with --items N then ends too).
TEST(Collection, WriteThatFailsEndsTheRunWithTheReasonOnTheLabel) {
  CollectionFixture f;
  const std::string joke = "这是一条足够长的段子文本内容";
  f.service.reply(jokeJson(joke));
  auto ctx = f.context();
  {
    testing::FullDisk full(8);
    EXPECT_THROW(runCollection(ctx), JobFailed);
  }
  EXPECT_TRUE(fileNames(f.gif).empty());
  EXPECT_EQ(f.form.text(ctl::CollectHint), "保存失败：" + pathToUtf8(f.textItem(joke)) +
                                               "：磁盘已满或文件超出大小限制\r\n采集已停止");
  EXPECT_TRUE(f.waits().empty());

  CollectionFixture g;  // a file standing where the "gif" folder must be
  std::filesystem::remove_all(g.gif);
  testing::writeFile(g.gif, "x");
  auto gctx = g.context();
  EXPECT_THROW(runCollection(gctx), JobFailed);
  EXPECT_EQ(g.form.text(ctl::CollectHint),
            "保存失败：" + pathToUtf8(g.gif) + "：路径中有一项不是文件夹\r\n采集已停止");
  EXPECT_TRUE(g.service.collectBodies.empty());
}

TEST(Collection, ModeSwitchedDuringTheRequestDecidesHowTheReplyIsHandled) {
  CollectionFixture f;  // text mode
  const std::string img = f.service.base() + "/pic/6000/s.jpg";
  f.service.reply([&](const httplib::Request&, httplib::Response& res) {
    f.form.setChecked(ctl::CollectJokesWithGif, true);
    res.set_content(jokeJson("切换", img), "application/json");
  });
  f.run();
  EXPECT_EQ(fileNames(f.gif),
            std::vector<std::string>{f.picture("切换", ".jpg").filename().string()});
  ASSERT_EQ(f.service.collectBodies.size(), 2u);
  EXPECT_EQ(f.service.collectBodies[0], "type=duanzi&token=ab");
  EXPECT_EQ(f.service.collectBodies[1], "type=duanzigif&token=ab");
}

TEST(Collection, StopDuringRequestOrDownloadLeavesNoItem) {
  {
    CollectionFixture f;
    const std::string hint = f.form.text(ctl::CollectHint);
    f.service.reply([&](const httplib::Request&, httplib::Response& res) {
      f.stop.request_stop();
      res.set_content(jokeJson("这是一条足够长的段子文本内容"), "application/json");
    });
    f.run();
    EXPECT_TRUE(fileNames(f.gif).empty());
    EXPECT_EQ(f.form.text(ctl::CollectHint), hint);  // no step after the stop
  }
  {
    CollectionFixture f;
    f.pictureMode();
    f.service.reply(jokeJson("下载中停止", f.service.base() + "/stop/200000/x.gif"));
    f.run();
    EXPECT_TRUE(fileNames(f.gif).empty());  // no item and no temporary file
    EXPECT_EQ(f.stored, 0);
  }
}

TEST(Collection, DeadServiceIsAskedAgainAfterOneSecond) {
  LibraryFixture f;
  {
    testing::LocalServer gone;  // a port that was just free and is closed again
    gone.start();
    f.services.collectEndpoint = gone.baseUrl();
  }
  testing::StopAfterPacer pacer(f.stop, 3);
  auto ctx = f.context(pacer);
  EXPECT_THROW(runCollection(ctx), JobStopped);
  EXPECT_EQ(pacer.waits, (std::vector<milliseconds>(3, milliseconds(1000))));
  EXPECT_EQ(f.form.text(ctl::CollectHint), "采集到数据：\r\n2秒后继续");
  EXPECT_TRUE(fileNames(f.gif).empty());
}

}  // namespace
}  // namespace quillary
