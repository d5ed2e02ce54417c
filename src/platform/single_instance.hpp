#pragma once
// Where the first running copy holds its name so that a second copy finds it and
// hands over (the window opens a local server there, with its lock beside it).
// Only in a folder that belongs to this user alone: in the shared temporary folder
// another local user could take the name first and make every start end at once.
#include <filesystem>
#include <string>

namespace quillary {

inline constexpr const char* kSingleInstanceBase = "qnrtchongfuyunxing";

// "qnrtchongfuyunxing-<uid>"
std::string singleInstanceName();

// The full socket path: <folder>/qnrtchongfuyunxing-<uid>, the folder being the
// first of $XDG_RUNTIME_DIR, <temporary folder>/quillary-<uid> and
// ~/.cache/quillary that is a real folder (not a link) owned by this user with no
// access for others; the two latter are made (mode 0700) when missing. Empty when
// none qualifies.
std::filesystem::path singleInstancePath();

// Whether the folder is a real folder owned by this user that nobody else may
// enter or change.
bool isPrivateFolder(const std::filesystem::path& folder);

}  // namespace quillary
