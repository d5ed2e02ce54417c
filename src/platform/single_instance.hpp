#pragma once
// The name the first running copy holds so that a second copy finds it and hands
// over (the window opens a local server under it). Per user, so two users of one
// machine each run their own copy.
#include <string>

namespace quillary {

inline constexpr const char* kSingleInstanceBase = "qnrtchongfuyunxing";

// "qnrtchongfuyunxing-<uid>"
std::string singleInstanceName();

}  // namespace quillary
