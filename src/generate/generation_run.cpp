#include "generate/generation_run.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "generate/article_commit.hpp"
#include "generate/article_output.hpp"
#include "generate/commit_journal.hpp"
#include "generate/material_selection.hpp"
#include "generate/setting_values.hpp"
#include "library/legacy_conversion.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "support/file_util.hpp"

namespace quillary {

using namespace std::chrono_literals;

bool composeArticle(Generation& gen) {
  WorkingArticle article;
  try {
    pictureSection(gen, article);
    jokeSection(gen, article);
    composePage(gen, article);
    writeArticle(gen, article);
  } catch (const ArticleFailure& failure) {
    const std::string report = "生成失败：" + article.title + "，" + failure.reason;
    gen.form().setText(ctl::GenerateHint, report);
    gen.form().showMessage(report);
    return false;
  }
  returnLists(gen, article);
  reportArticleDegree(gen, article.title);
  gen.form().setText(ctl::GenerateHint, "生成结束：" + article.title);
  return true;
}

void runArticles(Generation& gen) {
  // Counts that may not match their articles are not built upon.
  if (Status finished = finishInterruptedCommit(gen.ctx.runDir()); !finished) {
    gen.form().showMessage("生成失败：上次中断的文章没能完成：" + finished.error());
    return;
  }
  // After the cut-short commit is finished: what is left now belongs to no one.
  const auto& runDir = gen.ctx.runDir();
  for (const auto& folder : {runDir / "html", runDir / "html" / "img", runDir / "data"}) {
    removeStaleTemporaries(folder);
  }
  // A conversion failure is told on the label and in the log; its old files stay and
  // generation goes on with the items there are.
  convertLegacyItems(gen.ctx).ignoreFailure();
  const std::string countText = gen.form().text(ctl::ArticleCount);  // read once per run
  if (!integerInRange(countText)) {
    gen.form().showMessage("文章数量超出范围：" + countText);
    return;
  }
  const long long count = parseInteger(countText);
  // The time left: the pauses still to come plus the articles at the pace so far.
  const std::chrono::milliseconds pause = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  auto report = [&](long long done) {
    if (count <= 0) return;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    const std::chrono::milliseconds perArticle =
        done > 0 ? std::chrono::milliseconds(spent.count() / done) : pause;
    gen.form().showProgress(ctl::StartGenerate, done, count,
                            (count - done) * std::max(perArticle, pause));
  };
  report(0);
  for (long long i = 1; i <= count; ++i) {
    gen.form().setText(ctl::GenerateHint, "生成文章：" + std::to_string(i));
    if (!composeArticle(gen)) return;  // reported; the run ends
    gen.ctx.waitFor(2s);
    report(i);
  }
}

void runGeneration(JobContext& ctx) {
  Generation gen{ctx, processRandom(), {}};
  runArticles(gen);
}

bool generationPreStartCheck(Form& form, const ServiceSettings& services) {
  return !form.checked(ctl::Rewrite) || checkCredentials(form, services);
}

}  // namespace quillary
