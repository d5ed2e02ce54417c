#pragma once
// File helpers shared by every job. None throws: failures give false or empty.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
// temporary name matches none of the library's patterns.
bool atomicWrite(const std::filesystem::path& path, std::string_view bytes);
// A fresh name for such a temporary beside the target (not created).
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);
// Removes this program's temporaries directly in the folder that were last written
// before now by a process that no longer runs: what a killed job left behind. Called by
// each job at its start for the folders it writes; returns how many went.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder);
// Moves a file; fails (false) rather than replace an existing target.
bool moveNoOverwrite(const std::filesystem::path& from, const std::filesystem::path& to);
bool removeFile(const std::filesystem::path& path);
// Creates every folder along the path; true when it is a folder afterwards.
bool createFolderPath(const std::filesystem::path& path);

// Paths are UTF-8 throughout the program.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace quillary
