#include "generate/generation_run.hpp"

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
  gen.form().setText(ctl::GenerateHint, "生成结束：" + article.title);
  return true;
}

void runArticles(Generation& gen) {
  finishInterruptedCommit(gen.ctx.runDir());
  // After the cut-short commit is finished: what is left now belongs to no one.
  const auto& runDir = gen.ctx.runDir();
  for (const auto& folder : {runDir / "html", runDir / "html" / "img", runDir / "data"}) {
    removeStaleTemporaries(folder);
  }
  convertLegacyItems(gen.ctx);
  const std::string countText = gen.form().text(ctl::ArticleCount);  // read once per run
  if (!integerInRange(countText)) {
    gen.form().showMessage("文章数量超出范围：" + countText);
    return;
  }
  const long long count = parseInteger(countText);
  for (long long i = 1; i <= count; ++i) {
    gen.form().setText(ctl::GenerateHint, "生成文章：" + std::to_string(i));
    if (!composeArticle(gen)) return;  // reported; the run ends
    gen.ctx.waitFor(2, 1);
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
