// Publishing to a real WordPress (Debian's package, its own MariaDB, PHP's server)
// started once for these tests by scripts/wordpress-test-site.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "common/local_server.hpp"
#include "publish/publish_ledger.hpp"
#include "publish/publish_transfer.hpp"
#include "publish/wordpress_target.hpp"
#include "publish_fixture.hpp"
#include "test_sites.hpp"

namespace quillary::testing {
namespace {

using nlohmann::json;

// One WordPress site, started by the script, is shared by every test in the suite. Each test gets
// a fresh PublishRun, so its ledger and articles start empty, but posts made by earlier tests stay
// on the site.
class WordPressPublish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = std::make_unique<ScriptSite>("wordpress-test-site"); }
  static void TearDownTestSuite() { site_.reset(); }

  // Stops the test when the site's "start" failed and shows the script's output.
  void SetUp() override {
    ASSERT_TRUE(site_->ok()) << site_->output();
    setUp(run_.form());
  }

  // Static so the connection test can set up its own throw-away forms. The trailing "/" makes the
  // URL a folder; the connection cases replace it with URLs that have none.
  static void setUp(MemoryForm& form) {
    form.setChecked(ctl::PublishToWordPress, true);
    form.setText(ctl::WpSiteUrl, site_->value("WP_URL") + "/");
    form.setText(ctl::WpUser, site_->value("WP_USER"));
    form.setText(ctl::WpAppPassword, site_->value("WP_APP_PASSWORD"));
  }

  // GET of an API route with the test user's login, as JSON.
  static json get(const std::string& routeAndQuery) {
    // Uses the plain "?rest_route=" form, which works whatever the site's link style is.
    WebRequest request;
    request.url = site_->value("WP_URL") + "/?rest_route=" + routeAndQuery;
    const std::string login = site_->value("WP_USER") + ":" + site_->value("WP_APP_PASSWORD");
    request.headers = {"Authorization: Basic " + base64Of(login)};
    const WebResponse r = sendWebRequest(request);
    EXPECT_TRUE(r.ok()) << r.status << " " << r.body;
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
    // The EXPECT above already reports the failed request.
    return json::parse(r.body, nullptr, false);
  }
  // Standard base64 with "=" padding. For example "ab" gives "YWI=": the last group has only two
  // bytes, so the fourth character is '='.
  static std::string base64Of(const std::string& s) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 3) {
      const unsigned n = (static_cast<unsigned char>(s[i]) << 16) |
                         (i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) << 8 : 0) |
                         (i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0);
      out += table[(n >> 18) & 63];
      out += table[(n >> 12) & 63];
      out += i + 1 < s.size() ? table[(n >> 6) & 63] : '=';
      out += i + 2 < s.size() ? table[n & 63] : '=';
    }
    return out;
  }
  // context=edit exposes the raw title and content. A single page of up to 100 posts covers
  // drafts, published and scheduled posts, so a duplicate shows up as a second match.
  static std::vector<json> postsTitled(const std::string& title) {
    std::vector<json> found;
    for (const json& p :
         get("/wp/v2/posts&context=edit&per_page=100&status=draft,publish,future")) {
      if (p["title"]["raw"] == title) found.push_back(p);
    }
    return found;
  }

  static std::unique_ptr<ScriptSite> site_;
  PublishRun run_;
};

std::unique_ptr<ScriptSite> WordPressPublish::site_;

// With a start of 08:00 and an interval of 30 minutes, the three articles are expected at 08:00,
// 08:30 and 09:00 in their file-time order.
TEST_F(WordPressPublish, PublishesScheduledArticlesWithTheirPicturesOnceAndNeverTwice) {
  MemoryForm& form = run_.form();
  form.setChecked(ctl::WpScheduled, true);
  form.setChecked(ctl::WpDraft, false);
  form.setText(ctl::WpScheduleStart, "2031-05-01 08:00");
  form.setText(ctl::WpScheduleInterval, "30");
  form.setText(ctl::WpCategory, "搞笑图片");
  form.setText(ctl::WpTags, "段子，GIF");
  // Two articles share a picture: it goes up once.
  run_.writeArticle("定时一：猫和狗", {{"a1_1.gif", 1}, {"shared_2.gif", 2}});
  run_.writeArticle("定时二：下雨天", {{"b1_1.gif", 3}, {"shared_2.gif", 2}});
  run_.writeArticle("定时三：没有图", {});

  // All three must go out in one run; on failure the first error is printed.
  const PublishSummary first = run_.publish();
  ASSERT_TRUE(first.succeeded()) << first.error << (first.failed.empty() ? "" : first.failed[0]);
  EXPECT_EQ(first.published.size(), 3u);

  // Searching the categories must find exactly one. This shows the category was made once and then
  // reused by all posts.
  const json category = get("/wp/v2/categories&search=" + std::string("%E6%90%9E%E7%AC%91"));
  ASSERT_EQ(category.size(), 1u);
  const char* titles[] = {"定时一：猫和狗", "定时二：下雨天", "定时三：没有图"};
  const char* dates[] = {"2031-05-01T08:00:00", "2031-05-01T08:30:00", "2031-05-01T09:00:00"};
  std::set<long long> media;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(titles[i]);
    const auto posts = postsTitled(titles[i]);
    ASSERT_EQ(posts.size(), 1u);
    const json& post = posts[0];
    EXPECT_EQ(post["status"], "future");
    EXPECT_EQ(post["date"], dates[i]);
    EXPECT_EQ(post["categories"], json::array({category[0]["id"]}));
    EXPECT_EQ(post["tags"].size(), 2u);
    const std::string content = post["content"]["raw"];
    // No relative picture path may remain; it must have been replaced by an uploaded address.
    EXPECT_EQ(content.find("src=\"img/"), std::string::npos) << content;
    EXPECT_NE(content.find("今天天气不错"), std::string::npos)
        << content;  // GBK page arrived as UTF-8
    // The first two articles have pictures. Their featured image must be an uploaded GIF whose
    // address appears in the content. The third has none, so it stays at 0.
    if (i < 2) {
      const long long featured = post["featured_media"];
      ASSERT_GT(featured, 0);
      const json picture = get("/wp/v2/media/" + std::to_string(featured));
      EXPECT_NE(content.find(picture["source_url"].get<std::string>()), std::string::npos);
      EXPECT_EQ(picture["mime_type"], "image/gif");
      media.insert(featured);
    } else {
      EXPECT_EQ(post["featured_media"], 0);
    }
  }
  // The two featured pictures are distinct. The search below finds the shared picture only once,
  // so it was uploaded only once.
  EXPECT_EQ(media.size(), 2u);
  EXPECT_EQ(get("/wp/v2/media&per_page=100&search=shared_2").size(), 1u);

  // Again: nothing new, nothing duplicated. A changed article is reported, not re-posted.
  const auto changed = run_.writeArticle("定时二：下雨天", {{"b1_1.gif", 3}}, "改过的段子");
  // Rewriting the second article with one picture and a new joke makes it differ from what was
  // published. The run skips the two untouched articles and lists this one as changed without
  // posting it again.
  const PublishSummary second = run_.publish();
  EXPECT_TRUE(second.published.empty());
  EXPECT_EQ(second.skipped.size(), 2u);
  ASSERT_EQ(second.changed.size(), 1u);
  EXPECT_NE(second.changed[0].find("定时二"), std::string::npos);
  for (const char* title : titles) EXPECT_EQ(postsTitled(title).size(), 1u) << title;

  // A new article in a later run is scheduled after the last one.
  run_.writeArticle("定时四：后来的", {});
  // The fourth article continues the same schedule: 09:00 plus 30 minutes gives 09:30.
  const PublishSummary third = run_.publish();
  ASSERT_EQ(third.published.size(), 1u);
  EXPECT_EQ(postsTitled("定时四：后来的").at(0)["date"], "2031-05-01T09:30:00");
}

// The observer requests a stop once the log reports the first article. The job then ends with
// JobStopped, which PublishRun records in stopped().
TEST_F(WordPressPublish, StopMidwayLeavesWholePostsOnlyAndTheNextRunFinishes) {
  for (int i = 1; i <= 3; ++i)
    run_.writeArticle("停止测试" + std::to_string(i),
                      {{"stop" + std::to_string(i) + ".gif", 100 + i}});
  std::stop_source stop;
  // Stop as soon as the first article is reported out.
  run_.form().setObserver([&](ControlId id, std::string_view text, bool) {
    if (id == ctl::PublishLog && text.find("已发布：停止测试1") != std::string_view::npos)
      stop.request_stop();
  });
  run_.publish(stop);
  EXPECT_TRUE(run_.stopped());
  run_.form().setObserver({});
  // Only whole posts may exist: the first one, and none of the others. It is a draft because this
  // test ticks neither scheduling nor publishing now.
  EXPECT_EQ(postsTitled("停止测试1").size(), 1u);
  EXPECT_EQ(postsTitled("停止测试2").size(), 0u);
  EXPECT_EQ(postsTitled("停止测试3").size(), 0u);
  EXPECT_EQ(postsTitled("停止测试1").at(0)["status"], "draft");

  // The next run skips the first article as already published and posts the other two, still one
  // post per title.
  const PublishSummary rest = run_.publish();
  EXPECT_EQ(rest.published.size(), 2u);
  EXPECT_EQ(rest.skipped.size(), 1u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(postsTitled("停止测试" + std::to_string(i)).size(), 1u);
}

TEST_F(WordPressPublish, TextArticlesBecomeParagraphsAndPlainLinksAreFollowed) {
  // Switches the site's links to the plain style for this test. The "pretty" call comes right
  // after publish and before any ASSERT, so the shared site is restored even when this test fails.
  ASSERT_TRUE(site_->run("links", "plain")) << site_->output();
  const auto folder = run_.runDir() / "html" / pathFromUtf8("文本文章");
  EXPECT_TRUE(createFolderPath(folder));
  EXPECT_TRUE(atomicWrite(folder / "1.gif", pictureBytes(7)));
  // A GBK text article: the title line, a caption, the picture's absolute path, a heading and a
  // line that looks like a tag, which must arrive escaped.
  const std::string text =
      "文本文章\r\n第一行说明\r\n" + pathToUtf8(folder / "1.gif") + "\r\n搞笑段子\r\n<不是标签>";
  EXPECT_TRUE(atomicWrite(folder / pathFromUtf8("内容.txt"), toGbk(text)));
  run_.form().setChecked(ctl::WpPublishNow, true);
  run_.form().setChecked(ctl::WpDraft, false);

  const PublishSummary summary = run_.publish();
  ASSERT_TRUE(site_->run("links", "pretty")) << site_->output();
  ASSERT_TRUE(summary.succeeded())
      << summary.error << (summary.failed.empty() ? "" : summary.failed[0]);
  const auto posts = postsTitled("文本文章");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["status"], "publish");
  const std::string content = posts[0]["content"]["raw"];
  EXPECT_NE(content.find("<p>第一行说明</p>"), std::string::npos) << content;
  EXPECT_NE(content.find("<p>&lt;不是标签&gt;</p>"), std::string::npos) << content;
  EXPECT_NE(content.find("/wp-content/uploads/"), std::string::npos) << content;
  EXPECT_GT(posts[0]["featured_media"].get<long long>(), 0);
}

TEST_F(WordPressPublish, ConnectionTestExplainsFailures) {
  struct Case {
    const char* what;
    std::string url;
    std::string password;
    const char* expected;
  };
  // Each case differs only in site URL and password; the expected text must appear in the one
  // message shown.
  const std::string url = site_->value("WP_URL");
  // A host in front of WordPress that drops the Authorization header: WordPress then
  // answers as to a visitor who sent no login at all.
  LocalServer stripping;
  // Answers the API index with the wp/v2 route, but answers users/me with "not logged in". The
  // connection test must then name the Authorization header, not the password.
  stripping.server().Get("/wp-json/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"namespaces":["oembed/1.0","wp/v2"]})", "application/json");
  });
  stripping.server().Get("/wp-json/wp/v2/users/me", [](const httplib::Request&,
                                                       httplib::Response& res) {
    res.status = 401;
    res.set_content(
        R"({"code":"rest_not_logged_in","message":"You are not currently logged in.","data":{"status":401}})",
        "application/json");
  });
  stripping.start();
  // A server with no routes, so the API index is not found.
  LocalServer notWordPress;
  notWordPress.start();
  const Case cases[] = {
      {"works", url, site_->value("WP_APP_PASSWORD"), "连接成功"},
      {"wrong application password", url, "abcd efgh ijkl mnop qrst uvwx",
       "用户名或应用程序密码不对"},
      {"header stripped on the way", stripping.baseUrl(), "x", "Authorization"},
      {"no WordPress there", notWordPress.baseUrl(), "x", "找不到 WordPress 的 REST API"},
      {"nothing listening", "http://127.0.0.1:1", "x", "连接网站失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh form per case, so the message list holds only this case's result.
    MemoryForm form;
    setUp(form);
    form.setText(ctl::WpSiteUrl, c.url);
    form.setText(ctl::WpAppPassword, c.password);
    testPublishConnection(form, run_.runDir());
    ASSERT_EQ(form.messages().size(), 1u);
    EXPECT_NE(form.messages()[0].find(c.expected), std::string::npos) << form.messages()[0];
  }
}

}  // namespace
}  // namespace quillary::testing
