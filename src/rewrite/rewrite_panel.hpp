#pragma once
// The "文本伪原创" tab: rewrite pasted text paragraph by paragraph.
#include "core/form.hpp"
#include "core/job_context.hpp"
#include "core/service_settings.hpp"

namespace quillary {

// Job of "按钮12": rewrites each paragraph (split on CR LF) longer than 20 GBK bytes,
// copies shorter ones, appends each with CR LF to "编辑框_文章伪原创日志", reports
// progress in "标签_伪原创进度" and sets the button back to "开始" at the end.
// Its pre-start check is checkCredentials (round_trip_rewriter.hpp).
void runRewritePanel(JobContext& ctx);

// "按钮11": empties the input and the result box. Works while the job runs.
void clearRewritePanel(Form& form);

// "按钮9": checkCredentials and its message box.
void testCredentials(Form& form, const ServiceSettings& services);
void testCredentials(Form& form, const ServiceSettings& services, Pacer& pacer);

// Whether "编辑框_密钥" shows its text masked: while "选择框_密钥隐藏" is checked.
// The window applies it on every toggle of that box and once after loading settings.
bool keyBoxMasked(Form& form);
// Applies that rule to the form (Form::setMasked on "编辑框_密钥").
void applyKeyBoxMasking(Form& form);

}  // namespace quillary
