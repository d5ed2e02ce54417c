#include "app/jobs.hpp"

#include "generate/article_composer.hpp"
#include "generate/generation_run.hpp"
#include "generate/picture_links.hpp"
#include "generate/random_source.hpp"
#include "library/collection_job.hpp"
#include "library/dedupe_job.hpp"
#include "library/import_job.hpp"
#include "library/legacy_conversion.hpp"
#include "library/screening_job.hpp"
#include "publish/publish_job.hpp"
#include "rewrite/rewrite_panel.hpp"
#include "rewrite/round_trip_rewriter.hpp"

namespace quillary {

namespace {

bool checkRewriteCredentials(Form& form, const ServiceSettings& services) {
  return checkCredentials(form, services);
}

}  // namespace

std::vector<JobSpec> jobTable() {
  return {
      // Cloud collection: toggles, runs until stopped; the protocol writes its hint label.
      {.button = ctl::StartCollect,
       .startText = "开始采集",
       .toggles = true,
       .entry = runCollection,
       .hintLabel = ctl::CollectHint,
       .startedHint = "开始采集",
       .stoppedHint = "停止采集了"},
      // Local picture import: started on every press; the job disables and enables its button.
      {.button = ctl::StartImport, .startText = "批量导入", .toggles = false, .entry = runImport},
      // Block-word screening.
      {.button = ctl::StartScreen, .startText = "开始", .toggles = true, .entry = runScreening},
      // Near-duplicate removal: stoppable; the job sets its caption back when it ends.
      {.button = ctl::StartDedupe, .startText = "去重", .toggles = true, .entry = runDedupe},
      // Plain-text conversion of stored items: like import, not stoppable.
      {.button = ctl::ConvertToText,
       .startText = "把所有段子转换成txt明文",
       .toggles = false,
       .entry = runLegacyConversion},
      // Article generation.
      {.button = ctl::StartGenerate,
       .startText = "开始生成",
       .toggles = true,
       .check = generationPreStartCheck,
       .checkOnEveryPress = true,
       .entry = runGeneration},
      // Text rewriting: checks the credentials before a start only; the job sets its caption back.
      {.button = ctl::StartRewriteText,
       .startText = "开始",
       .toggles = true,
       .check = checkRewriteCredentials,
       .entry = runRewritePanel},
      // Publishing: toggles; the job sets its caption back at its end.
      {.button = ctl::StartPublish, .startText = "开始发布", .toggles = true, .entry = runPublish},
  };
}

std::vector<ButtonActionSpec> buttonActions() {
  return {
      {ctl::TestCredentials,
       [](Form& form, const AppEnvironment& env) { testCredentials(form, env.services()); }, true},
      {ctl::ClearRewriteText, [](Form& form, const AppEnvironment&) { clearRewritePanel(form); }},
      {ctl::PreviewJokePicture,
       [](Form& form, const AppEnvironment& env) {
         previewJokePicture(form, env.services().linkEndpoint, processRandom(),
                            *env.jokePreviewPresses, [&](const std::string& url) {
                              if (env.openUrl) env.openUrl(url);
                            });
       },
       true},
      {ctl::PreviewQuizPicture,
       [](Form&, const AppEnvironment& env) {
         previewQuizPicture(env.services().linkEndpoint, processRandom(),
                            [&](const std::string& url) {
                              if (env.openUrl) env.openUrl(url);
                            });
       },
       true},
      {ctl::TestPublish,
       [](Form& form, const AppEnvironment& env) { testPublishConnection(form, env.runDir); },
       true},
  };
}

const ButtonActionSpec* findButtonAction(const std::vector<ButtonActionSpec>& actions,
                                         ControlId control) {
  for (const auto& a : actions) {
    if (a.control == control) return &a;
  }
  return nullptr;
}

}  // namespace quillary
