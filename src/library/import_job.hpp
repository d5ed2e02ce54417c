#pragma once
// Local picture import: uploads each picture of the source folder and stores it with its link.
#include "core/job_context.hpp"

namespace quillary {

void runImport(JobContext& ctx);

}  // namespace quillary
