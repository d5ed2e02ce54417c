// Picture links and uploads against local servers, the closing quiz picture, the
// previews, the page's title rules and the article's file name.
#include <material_service.hpp>

#include "common/local_server.hpp"
#include "generate/article_composer.hpp"
#include "generate/article_output.hpp"
#include "generate/generation_run.hpp"
#include "generate/material_selection.hpp"
#include "generate/picture_links.hpp"
#include "generate_fixture.hpp"
#include "support/http_client.hpp"

namespace quillary::testing {
namespace {

using Random = ScriptedRandom;

// Tests set this article's fields by hand, hand it to the composing and writing functions, and
// then check what those functions changed.
struct Links : GenerateFixture {
  WorkingArticle article;
};

TEST_F(Links, OwnPicturesAreUploadedByGetKeyedByTheirCaptionWithTheKmCookie) {
  TempDir catalogue;
  // The service reads the credential it accepts from this file, and the generator is given the
  // same value below.
  EXPECT_TRUE(atomicWrite(catalogue / "credentials.txt", "secret-km\n"));
  service::ServiceOptions options;
  options.root = catalogue.path();
  options.credentialsFile = catalogue / "credentials.txt";
  service::MaterialService materialService(options);
  ASSERT_GT(materialService.startOnEphemeralPort(), 0);
  services.linkEndpoint = materialService.baseUrl();
  services.accessCredential = "secret-km";
  // rebuild makes the context and generation again, so they see the service address and credential
  // set just above.
  rebuild(recorder);

  form.setChecked(ctl::ExternalLinks, true);
  form.setChecked(ctl::MaterialOwn, true);
  const std::string bytes = "GIF89a own picture bytes";
  EXPECT_TRUE(atomicWrite(library() / "小猫.gif", bytes));
  const ItemKey key = itemKey(toGbk("小猫"));
  const std::string link = pictureLink(*gen, 1, library() / "小猫.gif", "", key);
  // Sent keyed by the caption; the service keeps every picture under its own bytes' key.
  EXPECT_EQ(link, materialService.baseUrl() + "/uploads/" + md5Hex(bytes) + ".jpg");
  // Fetching the link gives back the uploaded bytes unchanged.
  EXPECT_EQ(fetchBytes(link).body, bytes);

  // Without the credential the service refuses (401): the link is empty, not its error text.
  services.accessCredential.clear();
  // The generation is rebuilt again so that it uses the cleared credential.
  rebuild(recorder);
  EXPECT_EQ(pictureLink(*gen, 1, library() / "小猫.gif", "", key), "");
}

TEST_F(Links, JokeJpegsArePostedKeyedByTheirBytesAndErrorAnswersGiveNoLink) {
  LocalServer server;
  std::string seenFile, seenCookie, seenBody;
  int status = 200;
  // The handler records the file parameter, cookie and body of each upload, then answers with
  // whatever status the test has set.
  server.server().Post("/geturl", [&](const httplib::Request& req, httplib::Response& res) {
    seenFile = req.get_param_value("file");
    seenCookie = req.get_header_value("Cookie");
    seenBody = req.body;
    res.status = status;
    // An error answer still carries text shaped like a link, so an empty result shows that the
    // status decides, not the body.
    res.set_content(status == 200 ? "http://host/up.jpg" : "http://host/error-page", "text/plain");
  });
  server.start();
  services.linkEndpoint = server.baseUrl();
  services.accessCredential = "abc";
  rebuild(recorder);

  form.setChecked(ctl::LocalPicture, true);
  form.setChecked(ctl::ExternalLinks, true);
  std::filesystem::create_directories(dir / "meinv");
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "a.jpg", "jpeg-bytes"));
  article.jpgList = {dir / "meinv" / "a.jpg"};
  article.jpgCount = 1;
  // The numbered joke line is passed by reference: the call strips "3." from it, as the next check
  // shows.
  std::string n = "3.冷笑话";
  EXPECT_EQ(jokePicture(*gen, article, 3, n), JokePictureOutcome::Added);
  EXPECT_EQ(n, "冷笑话");
  // The file parameter is the key of the JPEG's own bytes, and the credential goes out as the km
  // cookie.
  EXPECT_EQ(seenFile, itemKey("jpeg-bytes"));
  EXPECT_EQ(seenCookie, "km=abc");
  EXPECT_EQ(seenBody, "jpeg-bytes");
  EXPECT_EQ(article.jokeBlock, "\r\n<p>冷笑话</p>\r\n<p><img src=\"http://host/up.jpg\"></p>\r\n");
  // The used JPEG leaves the list, and with the list empty the next call ends the section.
  EXPECT_TRUE(article.jpgList.empty());
  EXPECT_EQ(jokePicture(*gen, article, 4, n), JokePictureOutcome::EndSection);

  status = 500;
  // A 500 answer gives an empty link, although its body reads like one.
  EXPECT_EQ(uploadedPictureLink(*ctx, "jpeg-bytes", itemKey("jpeg-bytes"), HttpMethod::Post), "");
}

TEST_F(Links, ClosingQuizPictureIsAppendedAfterThePage) {
  LocalServer server;
  std::string count = "5";
  int status = 200;
  server.server().Get("/img/zhili/num.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(count, "text/plain");
  });
  server.start();
  services.linkEndpoint = server.baseUrl();
  rebuild(recorder);
  form.setChecked(ctl::QuizPicture, true);
  article.title = "标题";
  // The count file says 5, so the draw is from 1 to 5, and the script makes it 3.
  random.generalDraws = {Random::byValue(3)};
  composePage(*gen, article);
  // The picture is named by the MD5 of the drawn number as four bytes, low byte first: 3 gives 03
  // 00 00 00.
  const std::string three("\x03\0\0\0", 4);
  const std::string url = server.baseUrl() + "/img/zhili/" + md5Hex(three) + ".jpg";
  const std::string block =
      "<p>考验智力的时候到了，这题你会吗？</p>\r\n<p><img src=\"" + url + "\"></p>\r\n\r\n\r\n";
  ASSERT_GE(article.page.size(), block.size());
  // The block comes right after "</html>\r\n", and those 9 bytes are why the compared tail starts
  // 9 bytes before the block.
  EXPECT_EQ(article.page.substr(article.page.size() - block.size() - 9), "</html>\r\n" + block);
  EXPECT_EQ(random.generalRanges.back(), (std::pair<long long, long long>{1, 5}));

  // An error answer is no count, whatever its text: the draw is from 1 to 0.
  status = 404;
  count = "404 not found";
  composePage(*gen, article);
  EXPECT_EQ(random.generalRanges.back(), (std::pair<long long, long long>{1, 0}));
}

TEST_F(Links, Previews) {
  std::vector<std::string> opened;
  auto open = [&](const std::string& url) { opened.push_back(url); };
  // Each joke-picture preview takes one scripted draw and reseeds once; the first draw, 7, names
  // the first page opened.
  random.generalDraws = {Random::byValue(7), Random::byValue(8), Random::byValue(9),
                         Random::byValue(10)};
  std::atomic<long long> presses{0};
  // The first three presses give no message; the fourth gives the one checked below.
  for (int press = 1; press <= 3; ++press)
    previewJokePicture(form, "http://s", random, presses, open);
  EXPECT_TRUE(form.messages().empty());
  previewJokePicture(form, "http://s", random, presses, open);
  EXPECT_EQ(form.messages(), (std::vector<std::string>{"请直接生成测试。"}));
  EXPECT_EQ(opened.front(), "http://s/wlmn/" + md5Hex("morvandel7") + ".jpg");
  EXPECT_EQ(random.reseeds, 4);

  random.generalDraws = {Random::byValue(86)};
  previewQuizPicture("http://s", random, open);
  // 86 is 0x56, so the name is the MD5 of the bytes 56 00 00 00.
  EXPECT_EQ(opened.back(), "http://s/img/zhili/" + md5Hex(std::string("\x56\0\0\0", 4)) + ".jpg");
  EXPECT_EQ(random.generalRanges.back(), (std::pair<long long, long long>{1, 86}));
  EXPECT_EQ(random.reseeds, 4);  // the quiz preview does not reseed
}

TEST(FillTemplate, EachValueGoesInOnceAndPlaceholdersIgnoreCase) {
  // The value put in for gif内容 contains urlgif yet stays as it is: each value goes in once and is
  // not searched again, while both spellings of the placeholder in the template are replaced.
  EXPECT_EQ(fillTemplate("<p>gif内容</p> URLGIF urlgif",
                         {{"gif内容", "a urlgif duanzi"}, {"urlgif", "L"}}),
            "<p>a urlgif duanzi</p> L L");
  // Placeholders match in any case: DuanZi takes J, and <DIV></DIV> takes the value given for
  // <div></div>.
  EXPECT_EQ(fillTemplate("DuanZi|<DIV></DIV>", {{"duanzi", "J"}, {"<div></div>", "<div>T</div>"}}),
            "J|<div>T</div>");
}

TEST(ArticleFileStem, ForbiddenCharactersGoAndDoubleByteCharactersStayWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"tab\there\r\nnew", "tabherenew"},
      // GBK second bytes 0x5C ("\") and 0x7C ("|"): the characters are kept.
      {"乗亅億奬", "乗亅億奬"},
      {"..", "无标题"},
      {"", "无标题"},
      {"??", "无标题"},
      {"搞笑：猫?", "搞笑：猫"},
  };
  for (const auto& [title, stem] : cases) EXPECT_EQ(articleFileStem(title), stem) << title;
  // These checks prove that the chosen characters' GBK second bytes are a backslash and a bar, so
  // a filter working byte by byte would break them.
  EXPECT_EQ(toGbk("乗亅")[1], '\\');
  EXPECT_EQ(toGbk("乗亅")[3], '|');
}

TEST_F(Links, TitleLimitShortensTheNameButNotThePage) {
  // That makes 100 characters of 3 UTF-8 bytes each, 300 bytes in all.
  std::string hundred;
  for (int k = 0; k < 100; ++k) hundred += (k % 2 ? "猫" : "狗");
  article.title = hundred;
  composePage(*gen, article);
  EXPECT_NE(article.page.find("<title>" + hundred + "</title>"), std::string::npos);
  // The page keeps the whole title in <title>, while the title itself is cut to 80 characters (240
  // bytes), and the file name then uses the cut title.
  EXPECT_EQ(article.title, hundred.substr(0, 80 * 3));
  writeArticle(*gen, article);
  EXPECT_TRUE(std::filesystem::exists(htmlDir() / (hundred.substr(0, 240) + ".html")));
}

TEST_F(Links, ArticlesNeverReplaceEarlierOnes) {
  form.setChecked(ctl::Utf8, true);  // the HTML form stays GBK regardless
  for (const char* body : {"第一篇", "第二篇", "第三篇"}) {
    article.title = "同名";
    article.page = body;
    // Each write with a name already taken gets the next free " (n)" suffix instead of
    // overwriting.
    writeArticle(*gen, article);
  }
  EXPECT_EQ(readFileBytes(htmlDir() / "同名.html"), toGbk("第一篇"));
  EXPECT_EQ(readFileBytes(htmlDir() / "同名 (2).html"), toGbk("第二篇"));
  EXPECT_EQ(readFileBytes(htmlDir() / "同名 (3).html"), toGbk("第三篇"));

  form.setChecked(ctl::OutputTxt, true);
  for (int k = 0; k < 2; ++k) {
    article.title = "同名";
    article.page = "<body>文" + std::to_string(k) + "</body>";
    // The text form makes one folder per article, holding 内容.txt with the body's tags removed.
    writeArticle(*gen, article);
  }
  // Still "Utf-8": the text form follows it.
  EXPECT_EQ(readFileBytes(htmlDir() / "同名" / "内容.txt"), "文0");
  EXPECT_EQ(readFileBytes(htmlDir() / "同名 (2)" / "内容.txt"), "文1");

  // An empty title gives a visible name.
  article.title.clear();
  // An empty title is written as 无标题: the text-form folder comes from the first write, and the
  // HTML file appears once HTML output is also on.
  writeArticle(*gen, article);
  form.setChecked(ctl::OutputHtml, true);
  writeArticle(*gen, article);
  EXPECT_TRUE(std::filesystem::is_directory(htmlDir() / "无标题"));
  EXPECT_TRUE(std::filesystem::exists(htmlDir() / "无标题.html"));
}

TEST_F(Links, EmptyRewriteKeepsTheOriginalText) {
  form.setChecked(ctl::Rewrite, true);
  // This rewriter records each text it receives and returns an empty string unless the text starts
  // with "1.".
  gen->rewrite = [&](JobContext&, std::string_view text) {
    rewriteCalls.emplace_back(text);
    return text.starts_with("1.") ? std::string("改写后") : std::string();
  };
  // The "12." numbering is removed before rewriting, and the empty rewrite leaves "猫咪".
  EXPECT_EQ(pictureFragment(*gen, article, 1, "12.猫咪", "L"), "猫咪");
  // The joke is numbered "1." and has 搞笑段子 removed before rewriting; here the rewritten text is
  // kept.
  EXPECT_EQ(jokeText(*gen, 1, "搞笑段子冷笑话"), "改写后");
  EXPECT_EQ(rewriteCalls, (std::vector<std::string>{"猫咪", "1.冷笑话"}));
  form.setChecked(ctl::Rewrite, false);
  // With rewriting off, no call is made and the joke comes back numbered 2.
  EXPECT_EQ(jokeText(*gen, 2, "搞笑段子冷笑话"), "2.冷笑话");
  EXPECT_EQ(rewriteCalls.size(), 2u);
}

TEST_F(Links, PreStartCheckAsksForCredentialsOnlyWhileRewritingIsOn) {
  services.translateEndpoint = "http://127.0.0.1:1";  // nothing listens there
  // With rewriting off the check passes even though nothing answers at the endpoint; with it on,
  // the same settings fail.
  EXPECT_TRUE(generationPreStartCheck(form, services));
  form.setChecked(ctl::Rewrite, true);
  EXPECT_FALSE(generationPreStartCheck(form, services));
}

}  // namespace
}  // namespace quillary::testing
