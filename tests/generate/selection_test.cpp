// Material selection: usage accounting, the still rule, the length rules with
// their bounded redraws, the pauses, the joke picture modes and a stop mid-article.
#include "generate/article_composer.hpp"
#include "generate/generation_run.hpp"
#include "generate/material_selection.hpp"
#include "generate/picture_links.hpp"
#include "generate_fixture.hpp"
#include "library/usage_ledger.hpp"

namespace quillary::testing {
namespace {

using Random = ScriptedRandom;
using std::chrono::milliseconds;

struct Selection : GenerateFixture {
  WorkingArticle article;
  Selection() {
    form.setChecked(ctl::ShowLog, true);
    form.setChecked(ctl::LocalPaths, true);  // no network for picture links
  }
  std::vector<std::string> logEntries() {
    std::vector<std::string> entries;
    for (auto& e : splitText(form.text(ctl::LogBox), "\r\n\r\n")) entries.push_back(e);
    return entries;
  }
};

TEST_F(Selection, AllowanceOneDeletesPictureAtFirstUseAndJokeAtSecondUseOfTheSameText) {
  form.setText(ctl::MaxUses, "1");
  form.setText(ctl::GifCount, "1");
  form.setText(ctl::JokeCount, "1");
  form.setText(ctl::ArticleCount, "2");
  form.setChecked(ctl::NoJokePicture, true);
  const std::string joke = "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。";
  addPicture("p.gif", "猫咪");
  addJoke("j.txt", joke);
  std::vector<std::string> statuses;
  form.setObserver([&](ControlId id, std::string_view text, bool) {
    if (id == ctl::GenerateHint) statuses.emplace_back(text);
  });
  runArticles(*gen);

  EXPECT_FALSE(std::filesystem::exists(library() / "p.gif"));
  EXPECT_FALSE(std::filesystem::exists(library() / "j.txt"));
  EXPECT_EQ(ledgerGet(pictureLedgerPath(dir.path()), itemKey(toGbk("猫咪"))), 1);
  EXPECT_EQ(ledgerGet(jokeLedgerPath(dir.path()), itemKey(toGbk("1." + joke))), 2);

  const std::string second = "搞笑GIF段子：" + joke;
  EXPECT_EQ(namesIn(htmlDir()),
            (std::vector<std::string>{"img", second + ".html", "搞笑GIF段子：猫咪.html"}));
  ASSERT_GE(statuses.size(), 5u);
  const std::vector<std::string> tail(statuses.end() - 5, statuses.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"生成文章：1", "生成文章：搞笑GIF段子：猫咪",
                                            "生成结束：搞笑GIF段子：猫咪", "生成文章：2",
                                            "生成结束：" + second}));
  EXPECT_EQ(statuses[statuses.size() - 6], "转换完成，开始生成文章");
  // 1 s after the picture and after each joke, 2 s after each article.
  EXPECT_EQ(waits(),
            (std::vector<milliseconds>{milliseconds(1000), milliseconds(1000), milliseconds(2000),
                                       milliseconds(1000), milliseconds(2000)}));
}

TEST_F(Selection, ArticleCountThatIsNoNumberMakesNoArticle) {
  form.setText(ctl::ArticleCount, "十篇");
  addPicture("p.gif", "猫咪");
  runArticles(*gen);
  EXPECT_EQ(form.text(ctl::GenerateHint), "转换完成，开始生成文章");
  EXPECT_EQ(namesIn(htmlDir()), (std::vector<std::string>{"img"}));
}

TEST_F(Selection, StillRuleForcesStillPicturesFromTheThirdLastOn) {
  form.setChecked(ctl::MaterialOwn, true);  // captions are the file names
  form.setChecked(ctl::ForceStill, true);
  form.setText(ctl::GifCount, "5");
  for (const char* name :
       {"a.gif", "b.gif", "c.gif", "d.gif", "x.jpg", "y.png", "z.GIF", "w.jpeg"}) {
    EXPECT_TRUE(atomicWrite(library() / name, std::string("bytes of ") + name));
  }
  const auto& list = article.pictureList;
  random.pictureDraws = {
      Random::byName(list, "a.gif"),                                 // 1: free
      Random::byName(list, "b.gif"), Random::byName(list, "c.gif"),  // 2: forced, c fails too
      Random::byName(list, "x.jpg"), Random::byName(list, "z.GIF"),  // 3: capitals count as still
      Random::byName(list, "c.gif"), Random::byName(list, "c.gif"),  // 4: c failed: not drawn again
      Random::byName(list, "d.gif"), Random::byName(list, "y.png"),
      Random::byName(list, "d.gif"), Random::byName(list, "w.jpeg"),  // 5
  };
  pictureSection(*gen, article);
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"使用图片：a", "使用图片：x", "使用图片：z",
                                                    "使用图片：y", "使用图片：w"}));
  EXPECT_EQ(article.stillCount, 1);  // only z was still at its first draw
  const milliseconds s(1000), ms10(10);
  EXPECT_EQ(waits(), (std::vector<milliseconds>{s, ms10, ms10, s, s, ms10, ms10, s, ms10, s}));
  EXPECT_TRUE(random.pictureDraws.empty());
}

TEST_F(Selection, StillRuleWithoutStillPicturesSkipsThePictureInsteadOfLooping) {
  form.setChecked(ctl::MaterialOwn, true);
  form.setChecked(ctl::ForceStill, true);
  form.setText(ctl::GifCount, "5");
  EXPECT_TRUE(atomicWrite(library() / "a.gif", "a"));
  EXPECT_TRUE(atomicWrite(library() / "b.gif", "b"));
  random.pictureDraws = {Random::byName(article.pictureList, "a.gif")};
  pictureSection(*gen, article);
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"使用图片：a"}));
  EXPECT_EQ(article.picturesUsed, 1);
  EXPECT_LE(random.pictureDrawCount, 5);
}

TEST_F(Selection, CaptionTooLongLeavesTheRunsDrawsUntilTheLimitChanges) {
  form.setText(ctl::GifCount, "2");
  std::string longCaption;
  for (int k = 0; k < 401; ++k) longCaption += "长";
  addPicture("long1.gif", longCaption);
  addPicture("long2.gif", longCaption + "二");
  addPicture("short.gif", "短");
  const auto& list = article.pictureList;
  random.pictureDraws = {Random::byName(list, "long1.gif"), Random::byName(list, "long2.gif"),
                         Random::byName(list, "short.gif")};
  pictureSection(*gen, article);

  // Picture 2 finds no candidate left: the section ends without a draw.
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"使用图片：短"}));
  EXPECT_EQ(random.pictureDrawCount, 3);
  // One pause for the redraw, 1 s after the picture used.
  const milliseconds s(1000);
  EXPECT_EQ(waits(), (std::vector<milliseconds>{s, s}));
  // Pictures passed over are neither counted nor deleted.
  EXPECT_EQ(ledgerGet(pictureLedgerPath(dir.path()), itemKey(toGbk(longCaption))), 0);
  EXPECT_TRUE(std::filesystem::exists(library() / "long1.gif"));
  EXPECT_EQ(article.title, "搞笑GIF段子：短");

  // The next article of the run does not draw them again.
  WorkingArticle next;
  random.pictureDrawCount = 0;
  pictureSection(*gen, next);
  EXPECT_EQ(next.picturesUsed, 1);
  EXPECT_EQ(random.pictureDrawCount, 1);

  // Raised to exactly its length, the limit lets a caption back in.
  form.setText(ctl::CaptionMaxLength, "402");
  form.setText(ctl::GifCount, "1");
  WorkingArticle third;
  random.pictureDraws = {Random::byName(third.pictureList, "long2.gif")};
  pictureSection(*gen, third);
  EXPECT_EQ(third.picturesUsed, 1);
  EXPECT_EQ(third.title, "搞笑GIF段子：" + longCaption + "二");
}

TEST_F(Selection, JokeLengthWindowDropsAJokeForTheRun) {
  form.setText(ctl::GifCount, "0");
  form.setText(ctl::JokeCount, "2");
  form.setChecked(ctl::NoJokePicture, true);
  addJoke("a39.txt", std::string(39, 'a'));  // 19.5: below 20
  addJoke("b40.txt", std::string(40, 'b'));  // 20: inside
  const auto& list = article.jokeList;
  random.generalDraws = {Random::byName(list, "a39.txt"), Random::byName(list, "b40.txt")};
  jokeSection(*gen, article);
  EXPECT_EQ(article.jokeBlock, "<p>1." + std::string(40, 'b') + "</p>\r\n");
  EXPECT_EQ(logEntries(), (std::vector<std::string>{"使用段子：1." + std::string(40, 'b')}));
  EXPECT_EQ(waits(), (std::vector<milliseconds>{milliseconds(1000)}));  // no pause between redraws
  EXPECT_EQ(random.reseeds, 2);  // the general generator is reseeded before every joke draw

  // A lower minimum lets the short joke back in.
  form.setText(ctl::JokeMinChars, "19.5");
  WorkingArticle next;
  random.generalDraws = {Random::byName(next.jokeList, "a39.txt")};
  jokeSection(*gen, next);
  EXPECT_EQ(next.jokeBlock.substr(0, 6), "<p>1.a");
}

// A library in which nothing fits costs no pause and reads each file once per run,
// however many slots and articles ask for material.
TEST_F(Selection, LibraryWithNothingThatFitsEndsItsSectionsAtOnce) {
  form.setText(ctl::ArticleCount, "3");
  form.setText(ctl::GifCount, "5");
  form.setText(ctl::JokeCount, "5");
  form.setText(ctl::CaptionMaxLength, "3");
  form.setText(ctl::JokeMinChars, "30");
  const int items = 50;
  for (int k = 0; k < items; ++k) {
    addPicture("p" + std::to_string(k) + ".gif", "一个太长的图片说明" + std::to_string(k));
    addJoke("j" + std::to_string(k) + ".txt", "太短的段子" + std::to_string(k));
  }
  runArticles(*gen);
  EXPECT_EQ(waits(),
            std::vector<milliseconds>(3, milliseconds(2000)));  // only the pause after each article
  EXPECT_EQ(random.pictureDrawCount, items);
  EXPECT_EQ(random.reseeds, items);
}

TEST_F(Selection, NoJpegMessageSkipsEveryJoke) {
  form.setChecked(ctl::LocalPicture, true);
  form.setText(ctl::JokeCount, "2");
  std::filesystem::create_directories(dir / "meinv");
  addJoke("j1.txt", "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  addJoke("j2.txt", "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  jokeSection(*gen, article);
  EXPECT_EQ(form.messages(), (std::vector<std::string>(2, std::string(kNoJpegMessage))));
  EXPECT_TRUE(article.jokeBlock.empty());
  EXPECT_FALSE(std::filesystem::exists(jokeLedgerPath(dir.path())));
  EXPECT_TRUE(form.text(ctl::LogBox).empty());
  EXPECT_TRUE(waits().empty());
}

TEST_F(Selection, JokePicturesWithoutAPictureUseAnEmptyKeyAndEndWithTheJpegs) {
  form.setChecked(ctl::LocalPicture, true);
  form.setText(ctl::GifCount, "0");
  form.setText(ctl::JokeCount, "5");
  std::filesystem::create_directories(dir / "meinv");
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "a.jpg", "jpeg-a"));
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "b.jpg", "jpeg-b"));
  for (int k = 1; k <= 3; ++k) {
    addJoke("j" + std::to_string(k) + ".txt",
            "第" + std::to_string(k) + "个：妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  }
  const auto& jokes = article.jokeList;
  const auto& jpgs = article.jpgList;
  random.generalDraws = {Random::byName(jokes, "j1.txt"), Random::byName(jpgs, "b.jpg"),
                         Random::byName(jokes, "j2.txt"), Random::byName(jpgs, "a.jpg"),
                         Random::byName(jokes, "j3.txt")};
  jokeSection(*gen, article);

  EXPECT_EQ(namesIn(htmlDir() / "img"), (std::vector<std::string>{"_1.jpg", "_2.jpg"}));
  EXPECT_EQ(readFileBytes(htmlDir() / "img" / "_1.jpg"), "jpeg-b");
  // The number in front of each joke is gone; the third joke ended the section.
  EXPECT_EQ(article.jokeBlock,
            "\r\n<p>第1个：妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。</p>\r\n<p><img "
            "src=\"img/_1.jpg\"></p>\r\n"
            "\r\n<p>第2个：妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。</p>\r\n<p><img "
            "src=\"img/_2.jpg\"></p>\r\n");
  EXPECT_EQ(logEntries().size(), 2u);
  EXPECT_EQ(article.title,
            "搞笑GIF段子：第1个：妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  EXPECT_TRUE(std::filesystem::exists(library() / "j3.txt"));
}

TEST_F(Selection, JokePictureCopiesNeverReplaceAnEarlierArticlesPicture) {
  form.setChecked(ctl::LocalPicture, true);
  form.setText(ctl::GifCount, "0");
  form.setText(ctl::JokeCount, "1");
  std::filesystem::create_directories(dir / "meinv");
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "a.jpg", "jpeg-a"));
  EXPECT_TRUE(atomicWrite(dir / "meinv" / "b.jpg", "jpeg-b"));
  addJoke("j1.txt", "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  std::vector<std::string> blocks;
  for (const char* jpg : {"b.jpg", "a.jpg", "b.jpg"}) {
    WorkingArticle each;
    random.generalDraws = {Random::byName(each.jokeList, "j1.txt"),
                           Random::byName(each.jpgList, jpg)};
    jokeSection(*gen, each);
    const std::size_t src = each.jokeBlock.find("img/");
    blocks.push_back(each.jokeBlock.substr(src, each.jokeBlock.find('"', src) - src));
  }
  // The same picture keeps its name; another one never takes it over.
  EXPECT_EQ(blocks, (std::vector<std::string>{"img/_1.jpg", "img/_1-2.jpg", "img/_1.jpg"}));
  EXPECT_EQ(readFileBytes(htmlDir() / "img" / "_1.jpg"), "jpeg-b");
  EXPECT_EQ(readFileBytes(htmlDir() / "img" / "_1-2.jpg"), "jpeg-a");
}

struct StopCase {
  bool textForm;
  int stopAtWait;  // which pause the stop arrives in
};

class StopMidArticle : public Selection, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopMidArticle, LeavesNoArticleBehind) {
  StoppingPacer pacer(stopSource, GetParam().stopAtWait);
  rebuild(pacer);
  if (GetParam().textForm) form.setChecked(ctl::OutputTxt, true);
  form.setText(ctl::GifCount, "2");
  form.setText(ctl::JokeCount, "2");
  form.setText(ctl::ArticleCount, "3");
  form.setChecked(ctl::NoJokePicture, true);
  addPicture("p1.gif", "猫咪");
  addPicture("p2.gif", "小狗");
  addJoke("j1.txt", "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  addJoke("j2.txt", "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  EXPECT_THROW(runArticles(*gen), JobStopped);
  // Only the local copies made before the stop remain; no page, no folder.
  for (const auto& name : namesIn(htmlDir())) EXPECT_EQ(name, "img");
  // The run ended at the stop; the uses of the article that was not written are
  // not counted.
  EXPECT_EQ(pacer.waits.size(), static_cast<std::size_t>(GetParam().stopAtWait));
  EXPECT_FALSE(std::filesystem::exists(pictureLedgerPath(dir.path())));
}

INSTANTIATE_TEST_SUITE_P(Forms, StopMidArticle,
                         ::testing::Values(StopCase{false, 1}, StopCase{false, 4},
                                           StopCase{true, 3}, StopCase{true, 4}));

}  // namespace
}  // namespace quillary::testing
