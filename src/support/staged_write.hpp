#pragma once
// Files written in two steps, so several of them can land together: each is first
// staged as a temporary beside its target, flushed to disk, and later renamed into
// place. The temporary's name matches none of the library's patterns.
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary {

// Writes the bytes to a fresh temporary in the target's folder and flushes it. The
// temporary's path, or an empty path and the reason (a text fit to show) on failure;
// nothing is left behind then.
std::filesystem::path stageFile(const std::filesystem::path& target, std::string_view bytes,
                                std::string& error);
// Renames a staged file over its target; false with the reason on failure.
bool placeStagedFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                     std::string& error);
// Flushes a folder's entries (renames and deletions in it) to disk.
void syncFolder(const std::filesystem::path& folder);

}  // namespace quillary
