// An article lands together with its counts and deletions, or none of them does;
// the run's listings and ledgers kept between articles always show the library as
// it is.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "generate/article_commit.hpp"
#include "generate/commit_journal.hpp"
#include "generate/generation_run.hpp"
#include "generate_fixture.hpp"
#include "library/usage_ledger.hpp"

namespace quillary::testing {
namespace {

namespace fs = std::filesystem;

// Sets the folder's modification time far back: the next entry added or removed
// then surely gives it another one, however coarse the file system's clock.
void ageFolder(const fs::path& folder) {
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

struct ArticleCommit : GenerateFixture {
  ArticleCommit() {
    form.setChecked(ctl::ShowLog, true);
    form.setChecked(ctl::LocalPaths, true);
    form.setChecked(ctl::NoJokePicture, true);
    form.setText(ctl::GifCount, "1");
    form.setText(ctl::JokeCount, "1");
  }
  std::string lastLogEntry() {
    const auto entries = splitText(form.text(ctl::LogBox), "\r\n\r\n");
    return entries.empty() ? std::string() : entries.back();
  }
  long long pictureCount(const std::string& caption) {
    return ledgerGet(pictureLedgerPath(dir.path()), itemKey(toGbk(caption)));
  }
};

TEST_F(ArticleCommit, ItemAddedOrRemovedBetweenArticlesIsSeenByTheNextListing) {
  // Stamps are trusted at once, so the listings really are kept between articles.
  gen->memory->listings = ListingCache(std::chrono::nanoseconds(0));
  addPicture("p1.gif", "猫咪");
  addJoke("j1.txt", "老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  ageFolder(library());
  ASSERT_TRUE(composeArticle(*gen));
  EXPECT_EQ(lastLogEntry(),
            "使用段子：1.老师问小明为什么迟到，小明说路上看到一块牌子写着学校慢行。");
  ASSERT_TRUE(composeArticle(*gen));
  EXPECT_EQ(gen->memory->listings.reads(), 2);  // pictures and jokes, listed once
  EXPECT_EQ(pictureCount("猫咪"), 2);

  // Added by a collection running meanwhile: the next article sees it.
  fs::remove(library() / "p1.gif");
  addPicture("p2.gif", "小狗");
  ASSERT_TRUE(composeArticle(*gen));
  EXPECT_EQ(pictureCount("小狗"), 1);
  EXPECT_EQ(pictureCount("猫咪"), 2);

  // Removed (screening), with a ledger changed by another writer: both are seen.
  ageFolder(library());
  ASSERT_TRUE(composeArticle(*gen));
  EXPECT_EQ(pictureCount("小狗"), 2);
  ASSERT_TRUE(ledgerPut(pictureLedgerPath(dir.path()), itemKey(toGbk("猫咪")), 40));
  fs::remove(library() / "p2.gif");
  addPicture("p1.gif", "猫咪");
  fs::remove(library() / "j1.txt");
  ASSERT_TRUE(composeArticle(*gen));
  EXPECT_EQ(pictureCount("猫咪"), 41);
  EXPECT_EQ(pictureCount("小狗"), 2);
  EXPECT_EQ(lastLogEntry(), "使用图片：猫咪");  // no joke left
}

TEST_F(ArticleCommit, StopBeforeTheArticleIsWrittenCountsNothingAndDeletesNothing) {
  // Allowance 1: each use would delete its item. The stop comes in the pause after
  // the joke, when the article is complete but not written.
  StoppingPacer pacer(stopSource, 2);
  rebuild(pacer);
  form.setText(ctl::MaxUses, "0");
  form.setText(ctl::ArticleCount, "2");
  addPicture("p.gif", "猫咪");
  addJoke("j.txt", "妈妈问我晚饭吃什么，我说随便，结果真的做了一盘随便。");
  EXPECT_THROW(runArticles(*gen), JobStopped);
  EXPECT_TRUE(fs::exists(library() / "p.gif"));
  EXPECT_TRUE(fs::exists(library() / "j.txt"));
  EXPECT_FALSE(fs::exists(pictureLedgerPath(dir.path())));
  EXPECT_FALSE(fs::exists(jokeLedgerPath(dir.path())));
  EXPECT_EQ(namesIn(htmlDir()), (std::vector<std::string>{"img"}));
  EXPECT_EQ(namesIn(dir / "data"), std::vector<std::string>{});  // no staged file left
}

TEST_F(ArticleCommit, CommitCutShortByACrashIsFinishedByTheNextRun) {
  addPicture("p.gif", "猫咪");
  const fs::path article = htmlDir() / "搞笑GIF段子：猫咪.html";
  const fs::path ledger = pictureLedgerPath(dir.path());
  const Result<fs::path> stagedArticle = stageFile(article, "page");
  const Result<fs::path> stagedLedger =
      stageFile(ledger, toGbk("[使用次数]\r\n") + itemKey(toGbk("猫咪")) + "=1\r\n");
  ASSERT_TRUE(stagedArticle && stagedLedger) << stagedArticle.error() << stagedLedger.error();
  const std::vector<CommitStep> steps = {{'R', stagedArticle.value(), article},
                                         {'R', stagedLedger.value(), ledger},
                                         {'D', library() / "p.gif", {}}};
  // The crash came after the note and the article were in place.
  ASSERT_TRUE(atomicWrite(commitJournalPath(dir.path()), encodeCommitSteps(steps)));
  ASSERT_TRUE(placeStagedFile(stagedArticle.value(), article));

  form.setText(ctl::ArticleCount, "0");
  runArticles(*gen);
  EXPECT_EQ(readFileBytes(article), "page");
  EXPECT_EQ(pictureCount("猫咪"), 1);
  EXPECT_FALSE(fs::exists(library() / "p.gif"));
  EXPECT_FALSE(fs::exists(commitJournalPath(dir.path())));
  EXPECT_EQ(namesIn(dir / "data"), std::vector<std::string>{"gif.ini"});

  // A note cut short was written before the commit began: nothing of it is done.
  addPicture("p.gif", "猫咪");
  std::string cut = encodeCommitSteps({{'D', library() / "p.gif", {}}});
  cut.resize(cut.size() - 2);
  ASSERT_TRUE(atomicWrite(commitJournalPath(dir.path()), cut));
  runArticles(*gen);
  EXPECT_TRUE(fs::exists(library() / "p.gif"));
  EXPECT_FALSE(fs::exists(commitJournalPath(dir.path())));

  // A step that cannot be done now (a file stands where its folder must be) keeps
  // the note for the next run, and this run builds nothing on counts that may be off.
  ASSERT_TRUE(atomicWrite(dir / "blocker", "a file"));
  const Result<fs::path> stagedCopy = stageFile(library() / "copy.gif", "bytes");
  ASSERT_TRUE(stagedCopy);
  ASSERT_TRUE(
      atomicWrite(commitJournalPath(dir.path()),
                  encodeCommitSteps({{'M', stagedCopy.value(), dir / "blocker" / "copy.gif"}})));
  form.setText(ctl::ArticleCount, "1");
  runArticles(*gen);
  EXPECT_TRUE(fs::exists(commitJournalPath(dir.path())));
  ASSERT_EQ(form.messages().size(), 1u);
  EXPECT_TRUE(form.messages().front().starts_with("生成失败：上次中断的文章没能完成："))
      << form.messages().front();
  EXPECT_EQ(namesIn(htmlDir()), (std::vector<std::string>{"img", "搞笑GIF段子：猫咪.html"}));
}

struct FailureCase {
  const char* what;
  bool textForm;
  const char* fileInsteadOfFolder;  // relative to the run directory
  const char* folderInsteadOfFile;
  const char* reasonNames;  // part of the reported reason
};

class ArticleThatCannotBeWritten : public ArticleCommit,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ArticleThatCannotBeWritten, IsReportedUncountedAndEndsTheRun) {
  const FailureCase& c = GetParam();
  if (c.textForm) form.setChecked(ctl::OutputTxt, true);
  form.setText(ctl::MaxUses, "1");
  form.setText(ctl::ArticleCount, "3");
  addPicture("p.gif", "猫咪");
  addPicture("q.gif", "小狗");
  if (c.fileInsteadOfFolder) {
    fs::remove_all(dir / c.fileInsteadOfFolder);
    ASSERT_TRUE(atomicWrite(dir / c.fileInsteadOfFolder, "a file standing where a folder must be"));
  }
  if (c.folderInsteadOfFile) fs::create_directories(dir / c.folderInsteadOfFile / "x");
  std::vector<std::string> statuses;
  form.setObserver([&](ControlId id, std::string_view text, bool) {
    if (id == ctl::GenerateHint) statuses.emplace_back(text);
  });

  runArticles(*gen);  // ends by itself after the failure

  ASSERT_EQ(form.messages().size(), 1u);
  const std::string report = form.messages().front();
  EXPECT_EQ(report.rfind("生成失败：搞笑GIF段子：", 0), 0u) << report;
  EXPECT_NE(report.find(c.reasonNames), std::string::npos) << report;
  EXPECT_EQ(statuses.back(), report);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "生成文章：2"), 0);
  for (const auto wait : waits())
    EXPECT_NE(wait, std::chrono::milliseconds(2000));  // no next article
  // Nothing counted, nothing used up, no article.
  EXPECT_TRUE(fs::exists(library() / "p.gif"));
  EXPECT_TRUE(fs::exists(library() / "q.gif"));
  EXPECT_FALSE(fs::is_regular_file(jokeLedgerPath(dir.path())));
  if (!c.folderInsteadOfFile) {
    EXPECT_FALSE(fs::exists(pictureLedgerPath(dir.path())));
  }
  if (fs::is_directory(htmlDir())) {
    EXPECT_EQ(namesIn(htmlDir()), (std::vector<std::string>{"img"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleThatCannotBeWritten,
    ::testing::Values(FailureCase{"html is a file", false, "html", nullptr, "html"},
                      FailureCase{"html is a file, text form", true, "html", nullptr, "html"},
                      FailureCase{"data is a file", false, "data", nullptr, "data"},
                      FailureCase{"the picture ledger is a folder", false, nullptr, "data/gif.ini",
                                  "gif.ini"}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace quillary::testing
