/*
 * Runs publishing: planPublish previews each article's state, publishArticles connects and posts
 * articles one by one, runPublish wraps a run for the job table, and testPublishConnection checks
 * the target. Each builds its target from the form with makePublishTarget and reads the
 * PublishLedger under runDir. An article is handed to the target only when the ledger has no
 * record for it under the target's identity. The target's publish receives the ledger and job
 * context along with the article.
 */
#include "publish/publish_job.hpp"

#include "publish/article_source.hpp"
#include "publish/publish_ledger.hpp"
#include "publish/publish_settings.hpp"
#include "publish/sftp_target.hpp"
#include "support/file_util.hpp"

namespace quillary {

namespace {

constexpr std::string_view kStartCaption = "开始发布";

void logLine(Form& form, const std::string& line) {
  // Each log line ends with "\r\n".
  form.appendText(ctl::PublishLog, line + "\r\n");
}

std::string summaryLine(const PublishSummary& s) {
  return "发布结束：已发布 " + std::to_string(s.published.size()) + " 篇，跳过 " +
         std::to_string(s.skipped.size()) + " 篇，已修改未重发 " +
         std::to_string(s.changed.size()) + " 篇，失败 " + std::to_string(s.failed.size()) + " 篇";
}

void logList(Form& form, const char* heading, const std::vector<std::string>& items) {
  // An empty list writes nothing, not even its heading.
  if (items.empty()) return;
  logLine(form, heading);
  for (const std::string& item : items) logLine(form, "  " + item);
}

}  // namespace

std::vector<PlannedArticle> planPublish(Form& form, const std::filesystem::path& runDir,
                                        std::string& error) {
  std::vector<PlannedArticle> plan;
  const auto target = makePublishTarget(form, runDir, error);
  // A bad setting or unreadable ledger returns an empty plan with error set. An empty plan with an
  // empty error just means there are no articles.
  if (!target) return plan;
  const auto ledger = PublishLedger::load(PublishLedger::defaultPath(runDir), error);
  if (!ledger) return plan;
  for (const ArticleEntry& entry : articlesToPublish(runDir)) {
    PlannedArticle item{entry.name, PlanState::New, {}};
    std::string reason;
    const auto article = loadArticle(entry, reason);
    // Records are matched by target identity and file name, so switching targets shows every
    // article as New again.
    const PublishRecord* record = ledger->find(target->identity(), entry.name);
    if (!article) {
      item.state = PlanState::Unreadable;
      item.note = reason;
    } else if (record) {
      // An equal hash means Published and a different one means Changed; with no record the state
      // stays New.
      item.state = record->hash == article->hash ? PlanState::Published : PlanState::Changed;
      item.note = record->address;
    }
    plan.push_back(std::move(item));
  }
  return plan;
}

namespace {

// Publishes one article unless the ledger has it; what happened goes into the
// summary and the log.
void publishOne(JobContext& ctx, PublishTarget& target, PublishLedger& ledger,
                const ArticleEntry& entry, const std::string& progress, PublishSummary& summary) {
  Form& form = ctx.form();
  std::string reason;
  const auto article = loadArticle(entry, reason);
  if (!article) {
    // A load failure is counted and the loop moves on to the next article.
    summary.failed.push_back(entry.name + "：" + reason);
    logLine(form, "失败：" + entry.name + "：" + reason);
    return;
  }
  // Any existing record ends the work here: changed articles are reported but never posted again,
  // and skipped ones are not logged one by one.
  if (const PublishRecord* record = ledger.find(target.identity(), entry.name)) {
    if (record->hash == article->hash) {
      summary.skipped.push_back(entry.name);
    } else {
      summary.changed.push_back(entry.name + "（已发布在 " + record->address + "）");
      logLine(form, "已修改，未重新发布：" + entry.name + "（已发布在 " + record->address + "）");
    }
    return;
  }
  // progress reads like "3/10".
  form.setText(ctl::PublishProgress, "正在发布（" + progress + "）：" + article->title);
  for (const std::string& missing : article->missingPictures) {
    logLine(form, "提醒：" + entry.name + " 用到的图片不存在：" + missing);
  }
  const PublishOutcome outcome = target.publish(entry, *article, ledger, ctx);
  if (outcome.ok) {
    const std::string where =
        outcome.record.address +
        (outcome.record.scheduledFor.empty() ? "" : "（定时 " + outcome.record.scheduledFor + "）");
    summary.published.push_back(article->title + " → " + where);
    logLine(form, "已发布：" + article->title + " → " + where);
  } else {
    summary.failed.push_back(entry.name + "：" + outcome.error);
    logLine(form, "失败：" + entry.name + "：" + outcome.error);
  }
}

}  // namespace

PublishSummary publishArticles(JobContext& ctx) {
  Form& form = ctx.form();
  PublishSummary summary;
  // Stores the reason, shows it in the progress label and the log, and returns a summary whose ran
  // is still false.
  const auto fail = [&](const std::string& why) {
    summary.error = why;
    form.setText(ctl::PublishProgress, "无法发布：" + why);
    logLine(form, "无法发布：" + why);
    return summary;
  };
  std::string reason;
  const auto target = makePublishTarget(form, ctx.runDir(), reason);
  if (!target) return fail(reason);
  const auto ledgerFile = PublishLedger::defaultPath(ctx.runDir());
  // Stale temporaries are cleared from the ledger's folder before the ledger is loaded.
  removeStaleTemporaries(ledgerFile.parent_path());  // what a killed run left while saving it
  auto ledger = PublishLedger::load(ledgerFile, reason);
  if (!ledger) return fail(reason);
  const std::vector<ArticleEntry> articles = articlesToPublish(ctx.runDir());
  // An empty html folder counts as a run that could not start.
  if (articles.empty()) return fail("html 文件夹里没有文章");

  form.setText(ctl::PublishProgress, "正在连接……");
  // The check receives a callback that polls for a stop request, so a slow connection can be
  // abandoned.
  const auto abort = [&ctx] { return ctx.stopRequested(); };
  if (auto failed = target->check(abort)) {
    // checkStop is given the chance to act on a stop request before the failure is reported.
    ctx.checkStop();
    return fail(*failed);
  }
  // ran becomes true only after the check passes, so succeeded() stays false for any run that
  // never started.
  summary.ran = true;
  logLine(form,
          "开始发布到 " + target->identity() + "，共 " + std::to_string(articles.size()) + " 篇");
  for (std::size_t i = 0; i < articles.size(); ++i) {
    // Stop requests are honoured between articles, never in the middle of one.
    ctx.checkStop();
    const std::string progress = std::to_string(i + 1) + "/" + std::to_string(articles.size());
    publishOne(ctx, *target, *ledger, articles[i], progress, summary);
  }
  form.setText(ctl::PublishProgress, summaryLine(summary));
  logLine(form, summaryLine(summary));
  logList(form, "失败的文章：", summary.failed);
  logList(form, "已修改未重发的文章（如需更新请到网站修改）：", summary.changed);
  return summary;
}

void runPublish(JobContext& ctx) {
  // The summary is dropped here because its contents are already in the log and progress label.
  publishArticles(ctx);
  ctx.form().setText(ctl::StartPublish, kStartCaption);
}

void testPublishConnection(Form& form, const std::filesystem::path& runDir) {
  std::string reason;
  // The fingerprint currently in the box is passed as accepted only while the accept box is
  // checked.
  const std::string accepted =
      form.checked(ctl::SftpAcceptHostKey) ? form.text(ctl::SftpHostKey) : std::string();
  auto target = makePublishTarget(form, runDir, reason, accepted);
  if (!target) {
    form.showMessage(reason);
    return;
  }
  // An empty callback means this check cannot be aborted.
  const auto failed = target->check({});
  // The dynamic_cast yields null for a WordPress target, so this block runs only for SFTP.
  if (auto* sftp = dynamic_cast<SftpTarget*>(target.get())) {
    const SftpResult& seen = sftp->lastCheck();
    // Shows the fingerprint of a key that is not yet known, so the user can accept it on the next
    // test.
    if (!seen.fingerprint.empty() && seen.hostKey != HostKeyState::Known)
      form.setText(ctl::SftpHostKey, seen.fingerprint);
    // An acceptance is good for the one key it was given for.
    if (seen.hostKey == HostKeyState::Known && !accepted.empty())
      form.setChecked(ctl::SftpAcceptHostKey, false);
  }
  form.showMessage(failed ? "连接失败：" + *failed : "连接成功，可以发布");
}

}  // namespace quillary
