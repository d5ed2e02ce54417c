#pragma once
// The publishing job of the "发布" page and of `quillary-batch publish`: every article
// in "html" not yet on the target goes there, each at most once; the ledger says
// what is already out. One failed article never stops the others, and the run ends
// with what was published, skipped and failed.
#include <filesystem>
#include <string>
#include <vector>

#include "core/job_context.hpp"

namespace quillary {

enum class PlanState { New, Published, Changed, Unreadable };

struct PlannedArticle {
  std::string name;  // inside "html"
  PlanState state = PlanState::New;
  std::string note;  // unreadable: why; published/changed: where it went
};

struct PublishSummary {
  bool ran = false;  // false: the run could not start (see error)
  std::string error;
  std::vector<std::string> published;  // "title → address"
  std::vector<std::string> skipped;    // already published, unchanged
  std::vector<std::string> changed;    // changed since published: reported, not posted again
  std::vector<std::string> failed;     // "name：reason"
  bool succeeded() const { return ran && failed.empty(); }
};

// What a run would do now, without touching the network.
std::vector<PlannedArticle> planPublish(Form& form, const std::filesystem::path& runDir,
                                        std::string& error);

// The run itself; progress on "标签_发布进度", every step in "编辑框_发布日志".
PublishSummary publishArticles(JobContext& ctx);

// The job table's entry: a run, then the button reads "开始发布" again.
void runPublish(JobContext& ctx);

// "测试连接": checks the target and tells the result in a message. For SFTP, a host
// key seen the first time is shown (and put into "编辑框_SFTP主机指纹"); it is stored
// once "选择框_接受主机密钥" is checked and the test runs again with that fingerprint.
void testPublishConnection(Form& form, const std::filesystem::path& runDir);

}  // namespace quillary
