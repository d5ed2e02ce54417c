#pragma once
// What went wrong with a translation request, and what the program does about it:
// transient failures are retried, permanent ones are not, and some end the run's
// rewriting because every further request would fail the same way.
#include <chrono>
#include <string>
#include <string_view>

namespace quillary {

enum class FailureKind {
  Transient,  // retried with back-off: 52001, 52002, 54003, 54005, HTTP 5xx, transport
  Permanent,  // not retried; this text keeps its original
  RunEnding,  // not retried; no further request is sent in this run
};

struct TranslationFailure {
  FailureKind kind = FailureKind::Permanent;
  std::string code;  // the provider's error code, "HTTP 503", or "网络" for a transport failure
  std::string message;  // for the user, in Chinese: what it means and what to do
  std::chrono::milliseconds minimumWait{0};  // the provider asks for at least this pause (54005)
};

// The failure for an error code of the provider's answer.
TranslationFailure failureForErrorCode(std::string_view code,
                                       std::string_view providerMessage = {});
// A reply with an HTTP error status, no reply at all, or one that cannot be read.
TranslationFailure failureForHttpStatus(int status);
TranslationFailure transportFailure(std::string_view reason);
TranslationFailure unreadableReplyFailure();

}  // namespace quillary
