#pragma once
// Pseudo-original text by round-trip translation: Chinese to English (and on to
// Japanese) and back to Chinese. The chain, the pause tier and the credentials are
// read from the form at each call, so a change applies from the next call (the tier
// from the next request).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/form.hpp"
#include "core/job_context.hpp"
#include "core/pacer.hpp"
#include "core/service_settings.hpp"
#include "rewrite/rewrite_session.hpp"
#include "rewrite/translation_failure.hpp"

namespace quillary {

// The message a failed credential test shows before a job starts.
inline constexpr std::string_view kCredentialsWrongMessage =
    "伪原创设置的app id或者密钥错误，请更正后再使用，或者取消  伪原创  选项";

// Spacing of translation requests per app id: standard tier 1100 ms, paid tier 110 ms.
std::chrono::milliseconds requestPause(Form& form);

struct RewriteOutcome {
  // The rewrite; the original when protected spans did not survive either chain;
  // empty when the translation failed.
  std::string text;
  bool rewritten = false;                     // text is a rewrite with every protected span intact
  int degree = 0;                             // rewriteDegree of original and text, when rewritten
  std::optional<TranslationFailure> failure;  // why the translation failed
};

// Rewrites one text through the chain the form selects ("单选框_中英中": English and
// back, otherwise English, Japanese and back), with its protected spans kept. A span
// that does not come back, or a rewrite degree below the minimum setting, is tried
// once more with the other chain. Logs "原文：", "处理后：" and the degree; failures
// are told through the session. No request is sent once the session has ended.
// Throws JobStopped when the job is stopped meanwhile.
RewriteOutcome rewriteText(JobContext& ctx, RewriteSession& session, std::string_view text);

// rewriteText with a session of its own: its text.
std::string rewrite(JobContext& ctx, std::string_view text);

// Whether the appid and key in the form produce a translation: one request of "你好"
// at the next moment the app id's rate limit allows, no log. Never throws. Without a
// pacer it waits on the process's own clock (the window's check runs off its thread).
bool checkCredentials(Form& form, const ServiceSettings& services, Pacer& pacer);
bool checkCredentials(Form& form, const ServiceSettings& services);

}  // namespace quillary
