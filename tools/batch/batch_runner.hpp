#pragma once
// One batch run: the run directory's settings in a MemoryForm, the chosen job on it.
#include <cstdio>
#include <functional>
#include <istream>
#include <stop_token>

#include "batch_options.hpp"
#include "core/memory_form.hpp"

namespace quillary::batch {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotValid = 1;   // check-credentials: not valid; a failed pre-start check
inline constexpr int kExitUsage = 2;      // bad arguments, unusable run directory
inline constexpr int kExitStopped = 130;  // SIGINT or SIGTERM

struct BatchStreams {
  std::FILE* out = stdout;
  std::istream* in = nullptr;  // rewrite without a file
  bool terminal = false;       // draw progress bars
};

// Calls `stopper` once the job runs with a function that requests its stop the way
// a stop button does; the caller hands that to its signal handling.
using StopRegistrar = std::function<void(std::function<void()> requestStop)>;

int runBatch(const BatchOptions& options, const BatchStreams& streams,
             const StopRegistrar& registerStop);

// The --set overrides on the form; false (with a message) for a name that is no
// setting. Line breaks in a multi-line box become CR LF.
bool applyOverrides(MemoryForm& form, const BatchOptions& options);

}  // namespace quillary::batch
