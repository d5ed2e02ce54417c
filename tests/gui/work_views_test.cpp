// The views that show the work: the library overview (counts, newest items, what a
// run stored), the article preview (both forms, both encodings, refresh after a new
// article), the generation progress bar, pictures that cannot be decoded, and the
// state the window keeps for pages not built yet.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include "app/jobs.hpp"
#include "common/gate.hpp"
#include "generate/library_overview.hpp"
#include "gui/article_preview_view.hpp"
#include "gui/library_overview_view.hpp"
#include "gui/picture_decoding.hpp"
#include "gui/rewrite_compare_view.hpp"
#include "gui/work_views.hpp"
#include "gui_fixture.hpp"
#include "library/material_library.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

namespace fs = std::filesystem;

// A 2x1 GIF: the smallest real picture the plugins decode.
const std::string kGif(
    "GIF89a\x02\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x00\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);
// Starts like a GIF header but carries only text after it, so decoding must fail.
const std::string kBrokenGif("GIF89a\x10\x00\x10\x00this is no picture", 26);

// These helpers reach the views owned by the application object. gif() is the library folder that
// the jobs write to and the overview lists.
class WorkViewsTest : public GuiTest {
 protected:
  gui::LibraryOverviewView& overview() { return app_->views().libraryOverview(); }
  gui::ArticlePreviewView& preview() { return app_->views().articlePreview(); }
  fs::path gif() const { return runDir() / "gif"; }

  // Waits for a listing of the overview that satisfies pred.
  bool overviewShows(const std::function<bool(const LibraryOverview&)>& pred) {
    // Requiring refreshes() > 0 keeps a test from accepting the overview's initial empty state
    // before any listing has run.
    return serveUntil([&] { return overview().refreshes() > 0 && pred(overview().overview()); });
  }
};

// Collection and import are replaced by jobs that write items straight into the library and report
// each one through itemStored(). The per-run label and the counts can then be checked against
// known numbers.
TEST_F(WorkViewsTest, OverviewCountsFollowCollectionImportAndScreening) {
  // Collection and import stand in as jobs that store items the way theirs do.
  auto storing = [this](std::vector<std::string> jokes, int pictures) {
    return [this, jokes, pictures](JobContext& job) {
      for (const std::string& joke : jokes) {
        if (writeTextItem(gif(), joke)) job.itemStored();
      }
      for (int i = 0; i < pictures; ++i) {
        const std::string caption = "图片" + std::to_string(i);
        // Appending i x characters changes only the key. Each picture therefore gets its own file
        // name, while all three files hold the same kGif bytes.
        const std::string bytes = kGif + std::string(i, 'x');  // distinct files
        // i = 0 and i = 2 become .gif and i = 1 becomes .jpg, which is why the import yields two
        // animated pictures and one still picture.
        if (writePictureItem(gif() / (itemKey(bytes) + (i % 2 ? ".jpg" : ".gif")), kGif, caption,
                             "http://x/"))
          job.itemStored();
      }
    };
  };
  std::vector<JobSpec> jobs = jobTable();
  for (JobSpec& spec : jobs) {
    if (spec.button == ctl::StartCollect)
      spec.entry =
          storing({"第一个笑话，长度足够二十个字节了吧", "含有微信的笑话，会被筛掉的那一个"}, 0);
    if (spec.button == ctl::StartImport) spec.entry = storing({}, 3);
  }
  open(jobs);
  // The first listing must find the folder and no jokes before any job runs.
  ASSERT_TRUE(
      overviewShows([](const LibraryOverview& o) { return o.folderFound && o.jokes == 0; }));

  click(ctl::StartCollect);
  ASSERT_TRUE(overviewShows([](const LibraryOverview& o) { return o.jokes == 2; }));
  EXPECT_EQ(find<QLabel>("本次存入")->text(), QStringLiteral("本次采集已存入 2 条"));

  click(ctl::StartImport);
  ASSERT_TRUE(overviewShows(
      [](const LibraryOverview& o) { return o.animatedPictures == 2 && o.stillPictures == 1; }));
  EXPECT_EQ(find<QLabel>("本次存入")->text(), QStringLiteral("本次导入已存入 3 张"));
  // recent holds all five items: the two jokes and the three pictures. bytes must exceed the size
  // of the three GIF bodies alone.
  EXPECT_EQ(overview().overview().recent.size(), 5u);
  EXPECT_GT(overview().overview().bytes, 3 * kGif.size());

  // The program's own screening job deletes the joke with a blocked word.
  click(ctl::StartScreen);
  // The joke containing 微信, one of the default BlockWords lines, is removed, and the three
  // pictures remain.
  ASSERT_TRUE(overviewShows([](const LibraryOverview& o) { return o.jokes == 1; }));
  EXPECT_EQ(overview().overview().animatedPictures + overview().overview().stillPictures, 3);

  // The overview moves along with the collection page in front.
  reveal(find(ctl::ScreenLog));
  // Revealing the screening log brings the collection page to the front, and the overview must sit
  // inside that same page.
  EXPECT_TRUE(find(ctl::ScreenLog)->parentWidget()->isAncestorOf(&overview()));
}

// The ledgers are written before open(), so the first listing already counts their uses. Ledger
// keys are the itemKey of the GBK caption or text.
TEST_F(WorkViewsTest, OverviewReadsUseCountsFromTheLedgersAndShowsAPlaceholderForABrokenPicture) {
  EXPECT_TRUE(createFolderPath(gif()));
  ASSERT_TRUE(writePictureItem(gif() / "a.gif", kGif, "快用完的图", "http://x/"));
  ASSERT_TRUE(atomicWrite(gif() / "broken.gif", kBrokenGif));
  ASSERT_TRUE(writeTextItem(gif(), "这是一个被用过几次的笑话，够长了"));
  // Allowance 10: the picture has 9 uses (one to go), another picture reached 10
  // (deleted already), the joke was counted as number 2 of an article 10 times.
  ASSERT_TRUE(ledgerPut(pictureLedgerPath(runDir()), itemKey(toGbk("快用完的图")), 9));
  ASSERT_TRUE(ledgerPut(pictureLedgerPath(runDir()), itemKey(toGbk("用完的图")), 10));
  ASSERT_TRUE(ledgerPut(jokeLedgerPath(runDir()),
                        itemKey(toGbk("2.这是一个被用过几次的笑话，够长了")), 10));
  open();
  // recent has three entries: the captioned picture, the broken file and the joke. 用完的图 has a
  // ledger entry but no file, so it counts only as retired.
  ASSERT_TRUE(overviewShows([](const LibraryOverview& o) { return o.recent.size() == 3; }));
  const LibraryOverview& o = overview().overview();
  EXPECT_EQ(o.nearRetirement,
            2);  // the picture at 9, the joke at 10 (jokes go after their allowance)
  EXPECT_EQ(o.retired, 1);
  std::map<std::string, long long> uses;
  for (const ItemSummary& item : o.recent) uses[item.text] = item.uses;
  EXPECT_EQ(uses["快用完的图"], 9);
  EXPECT_EQ(uses["这是一个被用过几次的笑话，够长了"], 10);
  // broken.gif has no caption and no ledger entry, so it is listed under the name broken with zero
  // uses.
  EXPECT_EQ(uses["broken"], 0);
  auto* list = find<QListWidget>("最新素材");
  ASSERT_EQ(list->count(), 3);
  // Picture rows, including the broken one, must carry an icon. Joke rows, recognised by 段子 in
  // their text, must not.
  for (int i = 0; i < list->count(); ++i) {
    const bool picture = !list->item(i)->text().contains(QStringLiteral("段子"));
    EXPECT_EQ(!list->item(i)->icon().isNull(), picture) << list->item(i)->text().toStdString();
  }
}

// decodePicture must return a non-null image no wider than the requested 48 for every input. The
// ok flag is what separates a real decode from a placeholder.
TEST_F(WorkViewsTest, PictureDecodingGivesAPlaceholderForBrokenAndHugePictures) {
  // A PNG header that claims 100000 x 100000 pixels.
  std::string huge(
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00",
      29);
  // Zero bytes follow the header; the claimed size must be enough for decoding to report failure.
  huge += std::string(4, '\0') + std::string(64, '\0');
  struct Case {
    std::string name;
    std::string bytes;
    bool ok;
  };
  // The gif case wraps kGif with pictureItemBytes, using caption 题 and link u; the extra bytes
  // must not stop the decode.
  for (const Case& c :
       std::vector<Case>{{"gif with trailer", std::string(pictureItemBytes(kGif, "题", "u")), true},
                         {"broken", kBrokenGif, false},
                         {"empty", "", false},
                         {"huge", huge, false}}) {
    const gui::DecodedPicture picture =
        gui::decodePicture(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())), QSize(48, 48));
    EXPECT_EQ(picture.ok, c.ok) << c.name;
    EXPECT_FALSE(picture.image.isNull()) << c.name;
    EXPECT_LE(picture.image.width(), 48) << c.name;
  }
}

// Sets up one GBK HTML article with a good picture and a broken one, plus two text articles. Each
// text article is a folder holding 内容.txt, one in GBK and one in UTF-8 with a BOM and a picture
// path on its own line.
TEST_F(WorkViewsTest, PreviewShowsBothFormsInTheirEncodingsAndFollowsNewArticles) {
  const fs::path html = runDir() / "html";
  EXPECT_TRUE(createFolderPath(html / "img"));
  ASSERT_TRUE(atomicWrite(html / "img" / "ok.gif", kGif));
  ASSERT_TRUE(atomicWrite(html / "img" / "bad.gif", kBrokenGif));
  ASSERT_TRUE(
      atomicWrite(html / pathFromUtf8("网页文章.html"),
                  toGbk("<html><body><p>网页里的笑话</p><p><img src=\"img/ok.gif\"></p><p><img "
                        "src=\"img/bad.gif\"></p></body></html>")));
  const fs::path gbkFolder = html / pathFromUtf8("国标文本");
  const fs::path utf8Folder = html / pathFromUtf8("万国码文本");
  EXPECT_TRUE(createFolderPath(gbkFolder));
  EXPECT_TRUE(createFolderPath(utf8Folder));
  ASSERT_TRUE(atomicWrite(utf8Folder / "1.gif", kGif));
  ASSERT_TRUE(atomicWrite(gbkFolder / pathFromUtf8("内容.txt"), toGbk("国标编码的笑话\r\n第二行")));
  ASSERT_TRUE(
      atomicWrite(utf8Folder / pathFromUtf8("内容.txt"),
                  "\xEF\xBB\xBF万国码的笑话\r\n" + pathToUtf8(utf8Folder / "1.gif") + "\r\n末行"));
  EXPECT_TRUE(
      createFolderPath(html / pathFromUtf8("还没写完的文本")));  // no 内容.txt yet: not listed

  open();
  reveal(&preview());
  // Exactly three articles are listed; the folder without 内容.txt is left out.
  ASSERT_TRUE(serveUntil([&] { return preview().articles().size() == 3; }));
  auto* list = find<QTreeWidget>("文章列表");
  struct Expect {
    QString title, form, encoding, text;
    int placeholders;
  };
  int shown = 0;
  // shown counts ArticlePreviewView::shown signals. It is reset before each selection, so each
  // wait covers that article's own rendering.
  QObject::connect(&preview(), &gui::ArticlePreviewView::shown, &preview(), [&] { ++shown; });
  for (const Expect& e :
       std::vector<Expect>{{QStringLiteral("网页文章"), QStringLiteral("HTML"),
                            QStringLiteral("GBK"), QStringLiteral("网页里的笑话"), 1},
                           {QStringLiteral("国标文本"), QStringLiteral("文本"),
                            QStringLiteral("GBK"), QStringLiteral("国标编码的笑话\n第二行"), 0},
                           {QStringLiteral("万国码文本"), QStringLiteral("文本"),
                            QStringLiteral("UTF-8"), QStringLiteral("万国码的笑话"), 0}}) {
    const auto items = list->findItems(e.title, Qt::MatchExactly, 0);
    ASSERT_EQ(items.size(), 1) << e.title.toStdString();
    // Column 2 of the list holds the form, HTML or 文本.
    EXPECT_EQ(items[0]->text(2), e.form);
    shown = 0;
    list->setCurrentItem(items[0]);
    ASSERT_TRUE(serveUntil([&] { return shown > 0; })) << e.title.toStdString();
    EXPECT_EQ(preview().shownEncoding(), e.encoding) << e.title.toStdString();
    // The GBK text article must show its CRLF as a plain line break. Of the three articles, only
    // the HTML one, through bad.gif, yields a placeholder.
    EXPECT_TRUE(preview().shownText().contains(e.text)) << preview().shownText().toStdString();
    EXPECT_EQ(preview().placeholders(), e.placeholders) << e.title.toStdString();
  }

  // The buttons open the chosen article and its folder.
  find<QPushButton>("在浏览器中打开")->click();
  find<QPushButton>("打开所在文件夹")->click();
  ASSERT_EQ(openedUrls_.size(), 2u);
  EXPECT_NE(openedUrls_[0].find("file://"), std::string::npos);
  EXPECT_TRUE(openedUrls_[0].ends_with("万国码文本/内容.txt")) << openedUrls_[0];
  EXPECT_TRUE(openedUrls_[1].ends_with("万国码文本")) << openedUrls_[1];

  // A new article appears without any click, and is shown when the newest was.
  list->setCurrentItem(list->topLevelItem(0));
  // The newest article was selected before the write. Besides appearing at the top of the list,
  // the new article must therefore replace the preview by itself.
  ASSERT_TRUE(atomicWrite(html / pathFromUtf8("新文章.html"),
                          toGbk("<html><body>刚生成的文章</body></html>")));
  ASSERT_TRUE(serveUntil([&] { return preview().articles().size() == 4; }));
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("新文章"));
  ASSERT_TRUE(
      serveUntil([&] { return preview().shownText().contains(QStringLiteral("刚生成的文章")); }));
}

// The generation entry reports index 1 of 3 with 65 000 ms left, then waits on the gate until the
// test opens it, so the bar can be read while the run is still live.
TEST_F(WorkViewsTest, GenerationShowsArticleOfNAndTimeLeftWhileItRuns) {
  Gate gate;
  std::vector<JobSpec> jobs = jobTable();
  for (JobSpec& spec : jobs) {
    if (spec.button != ctl::StartGenerate) continue;
    // Clearing spec.check lets the start click run the entry without the job's own check.
    spec.check = {};
    spec.entry = [&](JobContext& job) {
      job.form().showProgress(ctl::StartGenerate, 1, 3, std::chrono::milliseconds(65'000));
      gate.pass();
    };
  }
  open(jobs);
  QProgressBar& bar = app_->views().generationProgress();
  EXPECT_FALSE(bar.isVisible());
  click(ctl::StartGenerate);
  ASSERT_TRUE(serveUntil([&] { return bar.isVisible(); }));
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(bar.maximum(), 3);
  // Index 1 is shown as article 2 of 3. 65 000 ms is 65 seconds, written as 1 分 5 秒.
  EXPECT_EQ(bar.text(), QStringLiteral("文章 2/3，约剩 1 分 5 秒"));
  gate.open();
  // The run ended without reaching the end: the bar goes.
  EXPECT_TRUE(serveUntil([&] { return !bar.isVisible(); }));
}

// Values set through the form must read back through the form and then appear on the real widgets
// once find() reaches them.
TEST_F(WorkViewsTest, PagesNotYetShownKeepWhatTheFormSetsThemAndShowItWhenBuilt) {
  open();
  // Radio pairs and the larger group behave as on built pages.
  window().setChecked(ctl::OutputTxt, true);
  // Unchecking Gb2312 checks its partner Utf8. Unchecking NetworkPicture leaves both other members
  // of its group unchecked.
  window().setChecked(ctl::Gb2312, false);
  window().setChecked(ctl::NetworkPicture, false);
  window().setText(ctl::ArticleCount, "7");
  window().setEnabled(ctl::StartGenerate, false);
  EXPECT_FALSE(window().checked(ctl::OutputHtml));
  EXPECT_TRUE(window().checked(ctl::Utf8));
  EXPECT_EQ(window().text(ctl::ArticleCount), "7");
  EXPECT_FALSE(window().enabled(ctl::StartGenerate));
  EXPECT_TRUE(find<QRadioButton>(ctl::OutputTxt)->isChecked());
  EXPECT_FALSE(find<QRadioButton>(ctl::OutputHtml)->isChecked());
  EXPECT_TRUE(find<QRadioButton>(ctl::Utf8)->isChecked());
  EXPECT_FALSE(find<QRadioButton>(ctl::NetworkPicture)->isChecked());
  EXPECT_FALSE(find<QRadioButton>(ctl::NoJokePicture)->isChecked());
  EXPECT_FALSE(find<QRadioButton>(ctl::LocalPicture)->isChecked());
  EXPECT_EQ(find<QLineEdit>(ctl::ArticleCount)->text(), QStringLiteral("7"));
  EXPECT_FALSE(find(ctl::StartGenerate)->isEnabled());
}

}  // namespace
}  // namespace quillary::testing

namespace quillary::testing {
namespace {

// The compare view pairs each paragraph of the source text with its rewrite, skipping blank lines,
// and gives each pair a degree of change.
TEST_F(WorkViewsTest, RewriteResultShowsEachParagraphBesideItsRewriteWithItsDegree) {
  open();
  window().setText(ctl::RewriteText, "今天天气很好\r\n\r\n这一段没有变");
  window().setText(ctl::RewriteResult, "今日天气真好\r\n\r\n这一段没有变\r\n");
  gui::RewriteCompareView& compare = app_->views().rewriteCompare();
  auto* result = find(ctl::RewriteResult);
  reveal(result);
  EXPECT_TRUE(result->isVisible());
  // The toggle swaps the plain result box for the compare view, and a second click swaps it back.
  compare.toggle()->click();
  EXPECT_FALSE(result->isVisible());
  EXPECT_TRUE(compare.isVisible());
  // "今天 天气 很好" vs "今日 天气 真好": one bigram of five shared each way.
  EXPECT_EQ(compare.degrees(), (QList<int>{80, 0}));
  // With one of five bigrams shared, the expected 80 is 100 minus 20. The unchanged paragraph
  // gives 0, and the table must also show the changed character 日.
  EXPECT_TRUE(compare.table()->toHtml().contains(QStringLiteral("日")));
  // Lines the job appends are shown as they come.
  window().appendText(ctl::RewriteResult, "多出来的一行\r\n");
  // Appending one line to the result adds a third degree while the view stays open.
  ASSERT_TRUE(serveUntil([&] { return compare.degrees().size() == 3; }));
  compare.toggle()->click();
  EXPECT_TRUE(result->isVisible());
}

}  // namespace
}  // namespace quillary::testing
