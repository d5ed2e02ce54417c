#pragma once
// The launcher on the user's desktop, renewed at every start so a deleted one comes
// back: "Quillary.desktop" starting the executable with the run directory as its
// working folder. Desktop entries have no hotkey field, so none is set.
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary {

inline constexpr std::string_view kShortcutFileName = "Quillary.desktop";

// The text of the launcher. icon is a file path or a theme icon name. passRunDir:
// the command line names the working folder with "--run-dir", for a run directory
// the executable would not choose by itself.
std::string desktopEntryText(const std::filesystem::path& executable,
                             const std::filesystem::path& workingFolder, std::string_view icon,
                             bool passRunDir = false);
// Deletes <desktop>/Quillary.desktop and writes it anew; failures are silent. The
// icon is "quillary.svg" beside the executable when it is there, else the theme's
// "quillary".
void renewDesktopShortcut(const std::filesystem::path& executable,
                          const std::filesystem::path& runDir, bool passRunDir = false);

}  // namespace quillary
