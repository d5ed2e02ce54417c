#pragma once
// Pseudo-original text by round-trip translation: Chinese to English (and on to
// Japanese) and back to Chinese. The chain, the pause tier and the credentials are
// read from the form at each call, so a change applies from the next call (the tier
// from the next hop).
#include <chrono>
#include <string>
#include <string_view>

#include "core/form.hpp"
#include "core/job_context.hpp"
#include "core/service_settings.hpp"

namespace quillary {

// The message a failed credential test shows before a job starts.
inline constexpr std::string_view kCredentialsWrongMessage =
    "伪原创设置的app id或者密钥错误，请更正后再使用，或者取消  伪原创  选项";

// Pause before each translation request: standard tier 1100 ms, paid tier 110 ms.
std::chrono::milliseconds requestPause(Form& form);

// Rewrites one text through the chain the form selects ("单选框_中英中": English and
// back, otherwise English, Japanese and back), pausing before every hop through
// ctx.waitForRateLimit and logging "原文：" and "处理后：". Empty when any hop failed.
// Throws JobStopped when the job is stopped meanwhile.
std::string rewrite(JobContext& ctx, std::string_view text);

// Whether the appid and key in the form produce a translation: one request of "你好",
// no pause, no log. For the window thread (pre-start check); never throws.
bool checkCredentials(Form& form, const ServiceSettings& services);

}  // namespace quillary
