#pragma once
// Block-word screening: deletes every text item and captioned picture that holds a blocked word.
#include "core/job_context.hpp"

namespace quillary {

void runScreening(JobContext& ctx);

}  // namespace quillary
