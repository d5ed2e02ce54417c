/*
 * Sends picture bytes to the link endpoint using the job's HTTP options. The answer's body is
 * returned only for a 2xx answer. Stop checks before and after the request keep a stopped job from
 * sending, and from using a late answer.
 */
#include "library/picture_upload.hpp"

namespace quillary {

std::string uploadPicture(JobContext& ctx, std::string_view bytes, std::string_view key,
                          HttpMethod method) {
  ctx.checkStop();
  const ServiceSettings& services = ctx.services();
  HttpRequestOptions options = ctx.httpOptions();
  options.method = method;
  options.bodyBytes = std::string(bytes);
  if (!services.accessCredential.empty()) options.cookies = "km=" + services.accessCredential;
  const HttpResult answer =
      fetchBytes(services.linkEndpoint + "/geturl?file=" + std::string(key), options);
  ctx.checkStop();
  // An error page's text is not a link.
  if (!answer.ok2xx()) return {};
  return answer.body;
}

}  // namespace quillary
