#pragma once
// Cloud collection: one material-service request per cycle into runDir/"gif", until stopped.
#include "core/job_context.hpp"

namespace quillary {

void runCollection(JobContext& ctx);

}  // namespace quillary
