#pragma once
// File helpers shared by every job. None throws: a failure comes back as a Status
// naming the path and the reason, reading gives empty.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quillary {

// Files directly in the folder whose names match any of the "|"-separated
// wildcard patterns ("*" and "?", ASCII letters without regard to case), in the
// order the file system returns them. Subfolders are never listed.
std::vector<std::filesystem::path> listFiles(const std::filesystem::path& folder,
                                             std::string_view patterns);
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The whole file; empty when missing or unreadable.
std::string readFileBytes(const std::filesystem::path& path);
// Writes through a temporary file in the same folder, then renames it over the
// target, so a reader sees the old file or the new one, never half of one. The
// temporary name matches none of the library's patterns. Durable once it returns
// success: the file is flushed before the rename and the folder after it (a file
// emptied by a power loss would otherwise survive under its final name).
Status atomicWrite(const std::filesystem::path& path, std::string_view bytes);

// atomicWrite in two halves, for a caller that decides between them whether the
// file may land (JobContext::commitFile). stageFile writes and flushes the bytes
// under a temporary name beside the target and returns that name;
// placeStagedFile renames it over the target (removing it when that fails);
// flushFolder then makes the rename durable.
Result<std::filesystem::path> stageFile(const std::filesystem::path& target,
                                        std::string_view bytes);
Status placeStagedFile(const std::filesystem::path& staged, const std::filesystem::path& target);
Status flushFolder(const std::filesystem::path& folder);

// A fresh name for such a temporary beside the target (not created).
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);
// Removes this program's temporaries directly in the folder that were last written
// before now by a process that no longer runs: what a killed job left behind. Called by
// each job at its start for the folders it writes; returns how many went.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder);
// Moves a file; fails rather than replace an existing target.
Status moveNoOverwrite(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file. A file that is already gone counts as deleted.
Status removeFile(const std::filesystem::path& path);
// Creates every folder along the path; success when it is a folder afterwards.
Status createFolderPath(const std::filesystem::path& path);

// Paths are UTF-8 throughout the program.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace quillary
