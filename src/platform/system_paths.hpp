#pragma once
// Where this user's folders are and where the program itself lies.
#include <filesystem>

namespace quillary {

// $HOME, or the password database's home when HOME is unset.
std::filesystem::path homeFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configFolder();
// The XDG user folders (user-dirs.dirs), else ~/Documents and ~/Desktop.
std::filesystem::path documentsFolder();
std::filesystem::path desktopFolder();
// The running executable (empty when it cannot be found).
std::filesystem::path executablePath();
// Whether files can be created in the folder (it must exist).
bool isWritableFolder(const std::filesystem::path& folder);

}  // namespace quillary
