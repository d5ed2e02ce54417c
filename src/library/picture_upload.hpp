#pragma once
// The picture host's upload: the one client for import and for generation.
#include <string>
#include <string_view>

#include "core/job_context.hpp"
#include "support/http_client.hpp"

namespace quillary {

// Sends picture bytes to linkEndpoint + "/geturl?file=" + key with the "km" cookie
// when an access credential is set. The answer's bytes, as the host sent them, are
// the link; any failure, and any answer outside 2xx, gives an empty link. An answer
// that arrives after a stop is thrown away (JobStopped).
std::string uploadPicture(JobContext& ctx, std::string_view bytes, std::string_view key,
                          HttpMethod method = HttpMethod::Get);

}  // namespace quillary
