#pragma once
// Sends one hop of a translation chain so that it survives the real provider: the
// text in pieces under the length cap, every request at the next moment the shared
// rate limiter gives its app id, transient failures retried with bounded
// exponential back-off and jitter, every wait stop-aware, and the characters sent
// counted in the usage meter.
#include <chrono>
#include <string_view>

#include "core/job_context.hpp"
#include "rewrite/rewrite_session.hpp"
#include "rewrite/translator.hpp"

namespace quillary {

inline constexpr int kMaxTries = 5;
inline constexpr std::chrono::seconds kMaxRetryTime{60};

struct Hop {
  bool home;  // returns to Chinese: q fully percent-encoded
  std::string_view from;
  std::string_view to;
};

// The pause before a retry: the tier's interval (at least a second after 54003),
// doubled per try, plus up to half of it again at random; never below what the
// provider asked for. attempt counts from 1.
std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds interval,
                                    const TranslationFailure& failure, double jitter01);

// Translates text for one hop. Throws JobStopped when the job is stopped meanwhile.
TranslationAnswer translateHop(JobContext& ctx, RewriteSession& session,
                               const Translator& translator, std::string_view appid,
                               std::string_view text, const Hop& hop);

}  // namespace quillary
