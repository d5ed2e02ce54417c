#pragma once
// The "按钮_开始" job: converts old stored items, then writes the chosen number of
// articles, one after the other, 2 s apart. A stop ends the run wherever it is; the
// article being made is not written.
#include "core/job_context.hpp"
#include "core/service_settings.hpp"
#include "generate/generation_context.hpp"

namespace quillary {

// The job entry (process random generators, the round-trip rewriter).
void runGeneration(JobContext& ctx);
// The run with the given generators and rewriter.
void runArticles(Generation& gen);
// One article: pictures, jokes, page, output, status. False when the article could
// not be written: reported on the status line and in a message box.
bool composeArticle(Generation& gen);

// Checked on every press of "按钮_开始" before the press starts or stops anything:
// the translation credentials, only while "选择框_伪原创" is checked.
bool generationPreStartCheck(Form& form, const ServiceSettings& services);

}  // namespace quillary
