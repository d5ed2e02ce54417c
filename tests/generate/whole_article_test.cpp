// A whole article from a small fixture library, compared byte for byte: the GBK
// page of the HTML form and the folder of the text form.
#include "generate/article_composer.hpp"
#include "generate/article_output.hpp"
#include "generate/material_selection.hpp"
#include "generate_fixture.hpp"
#include "library/usage_ledger.hpp"

namespace quillary::testing {
namespace {

using Random = ScriptedRandom;

// The fixed head every HTML page begins with, with CRLF line ends; the page body is built as UTF-8
// here and compared after toGbk, matching the gb2312 charset it declares.
const std::string kHead =
    "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n";

std::string pictureTag(const std::string& link) {
  return "<p><img class=\"img\" data-index=\"0\" data-src=\"" + link + "\" src=\"" + link +
         "\" lazy=\"loaded\"></p>\r\n";
}

// Runs one article the way a run does: both sections fill the article first, the page is composed
// from them, and writing comes last.
struct WholeArticle : GenerateFixture {
  WorkingArticle article;
  void make() {
    pictureSection(*gen, article);
    jokeSection(*gen, article);
    composePage(*gen, article);
    writeArticle(*gen, article);
  }
};

TEST_F(WholeArticle, HtmlPageByteForByte) {
  form.setText(ctl::GifCount, "2");
  form.setChecked(ctl::NumberGifs, true);
  form.setText(ctl::JokeCount, "2");
  form.setChecked(ctl::ShowLog, true);
  // Collected pictures linked by their trailers (the window's defaults).
  addPicture("p1.gif", "搞笑神回复3：猫咪跳舞", "//cdn.test/p1.gif");
  // Item text is text, never markup: escaped in the page, unchanged everywhere else.
  addPicture("p2.jpg", "小狗说<script>duanzi</script> & URLGIF",
             "http://cdn.test/p2.jpg?a=1&b=\"2\"");
  // Never scripted as a draw, so its caption must appear nowhere in the page, log or ledger.
  addPicture("p3.png", "没有抽到", "http://cdn.test/p3.png");
  addJoke("j1.txt", "搞笑段子老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  addJoke("j2.txt", "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  // Draws are scripted by file name, so the outcome does not hang on the order in which the
  // library is listed.
  random.pictureDraws = {Random::byName(article.pictureList, "p1.gif"),
                         Random::byName(article.pictureList, "p2.jpg")};
  // Joke draws and value draws alternate: each joke is followed by a value for its network
  // picture, 7 for the first and 500 for the second, which become net7 and net500 below.
  random.generalDraws = {Random::byName(article.jokeList, "j2.txt"), Random::byValue(7),
                         Random::byName(article.jokeList, "j1.txt"), Random::byValue(500)};
  make();

  // The title takes the first picture's caption with its leading "搞笑神回复3：" removed, so
  // "搞笑神回复3：猫咪跳舞" yields "猫咪跳舞".
  const std::string title = "搞笑GIF段子：猫咪跳舞";
  const std::string net7 = "http://pics.test/wlmn/" + md5Hex("morvandel7") + ".jpg";
  const std::string net500 = "http://pics.test/wlmn/" + md5Hex("morvandel500") + ".jpg";
  // j2 was drawn first, so its text gets number 1; j1 comes second and loses its leading "搞笑段子".
  const std::string joke1 = "1.妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。";
  const std::string joke2 = "2.老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。";
  const std::string expected =
      kHead + "<title>" + title + "</title>\r\n</head>\r\n\r\n<body>\r\n<div>" + title +
      "</div>\r\n<br><br>\r\n <p></p> \r\n"
      // Picture section: the protocol-relative link became http; the placeholder words
      // inside the second caption stay as written.
      "\r\n<p>搞笑段子1：猫咪跳舞</p>\r\n" +
      pictureTag("http://cdn.test/p1.gif") + "\r\n\r\n" +
      "\r\n<p>搞笑段子2：小狗说&lt;script&gt;duanzi&lt;/script&gt; &amp; URLGIF</p>\r\n" +
      pictureTag("http://cdn.test/p2.jpg?a=1&amp;b=&quot;2&quot;") + "\r\n\r\n" +
      "\r\n\r\n<p>搞笑段子</p> \r\n\r\n" + "\r\n<p>" + joke1 + "</p>\r\n<p><img src=\"" + net7 +
      "\"></p>\r\n" + "\r\n<p>" + joke2 + "</p>\r\n<p><img src=\"" + net500 + "\"></p>\r\n" +
      "\r\n\r\n</body>\r\n</html>\r\n";

  // Only the page and the img folder are in the output folder; no other file is left behind.
  EXPECT_EQ(namesIn(htmlDir()), (std::vector<std::string>{"img", title + ".html"}));
  const std::string written = readFileBytes(htmlDir() / (title + ".html"));
  EXPECT_EQ(written, toGbk(expected));
  EXPECT_EQ(fromGbk(written), expected);  // readable diff when the bytes differ

  // Each use counted under its key; the log names what went in.
  const auto gifLedger = pictureLedgerPath(dir.path());
  // Ledger keys are built from the caption as stored, after the prefix is removed and before any
  // HTML escaping.
  EXPECT_EQ(ledgerGet(gifLedger, itemKey(toGbk("猫咪跳舞"))), 1);
  EXPECT_EQ(ledgerGet(gifLedger, itemKey(toGbk("小狗说<script>duanzi</script> & URLGIF"))), 1);
  EXPECT_EQ(ledgerGet(jokeLedgerPath(dir.path()), itemKey(toGbk(joke1))), 1);
  EXPECT_EQ(ledgerGet(jokeLedgerPath(dir.path()), itemKey(toGbk(joke2))), 1);
  EXPECT_EQ(form.text(ctl::LogBox),
            "使用图片：猫咪跳舞\r\n\r\n使用图片：小狗说<script>duanzi</script> & URLGIF\r\n\r\n"
            "使用段子：" +
                joke1 + "\r\n\r\n使用段子：" + joke2 + "\r\n\r\n");
  // After writing, the status line shows the article's title.
  EXPECT_EQ(form.text(ctl::GenerateHint), "生成文章：" + title);
}

struct TextCase {
  bool utf8;
};

// Runs the same text-form article once per text encoding.
class TextFormArticle : public WholeArticle, public ::testing::WithParamInterface<TextCase> {};

// Text form with local pictures: every copy moves into the article's own folder and the text
// refers to them by path.
TEST_P(TextFormArticle, FolderWithMovedPicturesAndPlainText) {
  form.setChecked(ctl::OutputTxt, true);
  form.setChecked(ctl::LocalPaths, true);
  form.setChecked(ctl::LocalPicture, true);
  form.setChecked(GetParam().utf8 ? ctl::Utf8 : ctl::Gb2312, true);
  form.setText(ctl::GifCount, "3");
  form.setChecked(ctl::NumberGifs, true);
  form.setText(ctl::JokeCount, "2");
  addPicture("p1.gif", "猫咪跳舞");
  // The "&nbsp;" inside this caption is dropped in the text form, giving "小狗叫".
  addPicture("p2.png", "小狗&nbsp;叫");
  addPicture("p3.jpg", "兔子");
  addJoke("j1.txt", "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  // The three line breaks between the sentences collapse into one in the written text.
  addJoke("j2.txt", "妈妈问我晚饭吃什么，我说随便。\r\n\r\n\r\n结果真的做了一盘随便。");
  std::filesystem::create_directories(dir / "meinv");
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "a.jpg", "jpeg-a"));
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "b.jpg", "jpeg-b"));
  const std::string p1 = readFileBytes(library() / "p1.gif");
  const std::string p2 = readFileBytes(library() / "p2.png");
  const std::string p3 = readFileBytes(library() / "p3.jpg");
  random.pictureDraws = {Random::byName(article.pictureList, "p1.gif"),
                         Random::byName(article.pictureList, "p2.png"),
                         Random::byName(article.pictureList, "p3.jpg")};
  random.generalDraws = {
      Random::byName(article.jokeList, "j1.txt"), Random::byName(article.jpgList, "b.jpg"),
      Random::byName(article.jokeList, "j2.txt"), Random::byName(article.jpgList, "a.jpg")};
  make();

  const std::string title = "搞笑GIF段子：猫咪跳舞";
  const auto folder = htmlDir() / title;
  // Files are numbered in article order: the three section pictures all become .gif, even p2.png
  // and p3.jpg, and the two joke pictures follow as 4.jpg and 5.jpg.
  EXPECT_EQ(namesIn(folder),
            (std::vector<std::string>{"1.gif", "2.gif", "3.gif", "4.jpg", "5.jpg", "内容.txt"}));
  EXPECT_EQ(readFileBytes(folder / "1.gif"), p1);
  EXPECT_EQ(readFileBytes(folder / "2.gif"), p2);
  EXPECT_EQ(readFileBytes(folder / "3.gif"), p3);
  EXPECT_EQ(readFileBytes(folder / "4.jpg"), "jpeg-b");
  EXPECT_EQ(readFileBytes(folder / "5.jpg"), "jpeg-a");
  // Moving the copies into the folder leaves html/img empty.
  EXPECT_TRUE(namesIn(htmlDir() / "img").empty());  // every copy moved out

  // Each picture line is this folder path, a slash, then the file name.
  const std::string f = pathToUtf8(folder);
  const std::string expected = title +
                               "\r\n"
                               "搞笑段子\r\n1：猫咪跳舞\r\n" +
                               f +
                               "/1.gif\r\n"
                               "搞笑段子\r\n2：小狗叫\r\n" +
                               f +
                               "/2.gif\r\n"
                               "搞笑段子\r\n3：兔子\r\n" +
                               f +
                               "/3.gif\r\n"
                               "搞笑段子\r\n \r\n"
                               "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。\r\n" +
                               f +
                               "/4.jpg\r\n"
                               "妈妈问我晚饭吃什么，我说随便。\r\n结果真的做了一盘随便。\r\n" +
                               f + "/5.jpg";
  const std::string written = readFileBytes(folder / "内容.txt");
  // UTF-8 output is compared directly; GBK output is compared both as bytes and decoded, so a
  // failure shows a readable diff.
  if (GetParam().utf8) {
    EXPECT_EQ(written, expected);  // UTF-8 without a byte-order mark
  } else {
    EXPECT_EQ(written, toGbk(expected));
    EXPECT_EQ(fromGbk(written), expected);
  }
}

// Names the two instances Utf8 and Gb2312 in test output.
INSTANTIATE_TEST_SUITE_P(Encodings, TextFormArticle,
                         ::testing::Values(TextCase{false}, TextCase{true}),
                         [](const auto& info) { return info.param.utf8 ? "Utf8" : "Gb2312"; });

TEST_F(WholeArticle, TextFormWithoutPicturePathsLeavesCopiesAndKeepsNetworkAddresses) {
  form.setChecked(ctl::OutputTxt, true);
  form.setChecked(ctl::LocalPaths, true);
  form.setText(ctl::GifCount, "1");
  form.setText(ctl::JokeCount, "1");
  addPicture("p1.gif", "猫咪");
  addJoke("j1.txt", "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  // No picture draws are scripted here; of the two values, 9 becomes the network address net9
  // below.
  random.generalDraws = {Random::byValue(1), Random::byValue(9)};
  form.setChecked(ctl::QuizPicture, false);
  make();
  const auto folder = htmlDir() / "搞笑GIF段子：猫咪";
  const std::string net9 = "http://pics.test/wlmn/" + md5Hex("morvandel9") + ".jpg";
  // Network picture tags keep their address on the line.
  const std::string f = pathToUtf8(folder);
  // Without NumberGifs the caption line has no number, while the joke keeps its "1." and ends with
  // its network address instead of a local path.
  EXPECT_EQ(fromGbk(readFileBytes(folder / "内容.txt")),
            "搞笑GIF段子：猫咪\r\n猫咪\r\n" + f +
                "/1.gif\r\n搞笑段子\r\n \r\n1.老师问小明为什么迟到，"
                "小明说路上看到一块牌子写着学校慢行。\r\n" +
                net9);

  // With picture paths left out the copies stay in html/img.
  WorkingArticle second;
  // The second article draws a new picture, so its copy is distinct from the first article's copy.
  addPicture("p2.gif", "兔子");
  // With picture paths stripped, the copies are not moved into the article folder.
  form.setChecked(ctl::StripPicturePaths, true);
  random.pictureDraws = {Random::byName(second.pictureList, "p2.gif")};
  pictureSection(*gen, second);
  composePage(*gen, second);
  writeArticle(*gen, second);
  const std::string key = itemKey(toGbk("兔子"));
  // The copy left in img is named from the caption's ledger key followed by "_1.gif".
  EXPECT_EQ(namesIn(htmlDir() / "img"), (std::vector<std::string>{key + "_1.gif"}));
  // The text has no path line after the caption; it ends with the joke header and a space, since
  // no joke was drawn.
  EXPECT_EQ(fromGbk(readFileBytes(htmlDir() / "搞笑GIF段子：兔子" / "内容.txt")),
            "搞笑GIF段子：兔子\r\n兔子\r\n搞笑段子\r\n ");
  // The article folder holds only the text file.
  EXPECT_EQ(namesIn(htmlDir() / "搞笑GIF段子：兔子"), (std::vector<std::string>{"内容.txt"}));
}

}  // namespace
}  // namespace quillary::testing
