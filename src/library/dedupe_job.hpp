#pragma once
// "去重": removes near-duplicates from the library folder of the screening page.
// Items are grouped by near-copy (jokes by estimated similarity, pictures by hash
// distance, with the thresholds of the page); in each group the item used least
// (usage ledgers) stays, the oldest on ties, and so does every item that nearly
// copies no item that stays. Each removal is logged with the item it duplicated.
#include "core/job_context.hpp"

namespace quillary {

void runDedupe(JobContext& ctx);

}  // namespace quillary
