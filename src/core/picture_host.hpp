#pragma once
// What the program and the material service agree on about the picture host's own
// pictures: the program draws from these ranges, the service serves them.

namespace quillary {

// Network pictures: "morvandel1" .. "morvandel999" under "/wlmn/".
inline constexpr int kNetworkPictureCount = 999;
// Quiz pictures under "/img/zhili/": 1 .. 86 (the service announces 86 in num.txt).
inline constexpr int kQuizPictureCount = 86;

}  // namespace quillary
