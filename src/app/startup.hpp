#pragma once
// From process start to a window ready for the user, as plain code the window calls:
// the run directory, the working folders and their boxes, the stored settings, the
// caption and the status bar.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_store.hpp"
#include "core/form.hpp"

namespace quillary {

inline constexpr std::string_view kProductName = "Quillary";
inline constexpr std::string_view kProductVersion = QUILLARY_VERSION;  // from project()
inline constexpr std::string_view kSoftwareId = "qnrt";

// Name and version, e.g. "Quillaryv10.7"
std::string windowCaption();

// "--run-dir DIR" or "--run-dir=DIR" among the arguments.
std::optional<std::filesystem::path> runDirArgument(int argc, const char* const* argv);

// The run directory: the override when given; else the executable's folder when
// files can be made there (a portable folder); else the per-user folder.
std::filesystem::path chooseRunDirectory(const std::optional<std::filesystem::path>& override,
                                         const std::filesystem::path& executableFolder,
                                         bool executableFolderWritable,
                                         const std::filesystem::path& perUserFolder);
// The same for this process: ~/Quillary as the per-user folder; the result is
// absolute. Nothing is made here: the folder is made once the disclaimer was accepted.
std::filesystem::path resolveRunDirectory(int argc, const char* const* argv);

// Whether the first start installs itself into a fixed folder and restarts there:
// a run directory starting with "C" that does not hold "morvandel" and has no data
// folder yet. A Linux path starts with "/", so this never applies there.
bool relocationApplies(std::string_view runDir, bool hasDataFolder);

// The folders and the paths written into their boxes (before settings are loaded):
// "编辑框_段子配图目录" = runDir/meinv (not made), runDir/html/img and runDir/gif
// made, "编辑框_gif" = runDir/gif, "编辑框_段子目录" takes it when empty,
// "编辑框_伪原创文件夹" = runDir/伪原创html, runDir/伪原创html/img made.
void prepareWorkingFolders(Form& form, const std::filesystem::path& runDir);

struct StartupOptions {
  bool desktopShortcut = true;         // renew the launcher on the user's desktop
  std::filesystem::path executable{};  // the launcher's target; empty: this process's executable
};

// The window's creation steps after the single-instance guard: working folders,
// stored settings (they win over what was written before), a plain service
// credential protected, the status bar's run directory ("状态条1"), the desktop
// launcher (with "--run-dir" when runDir is not the one the executable would choose
// by itself). Returns the caption for the window.
std::string startUp(Form& form, const std::filesystem::path& runDir, const SettingsStore& store,
                    const StartupOptions& options = {});

// Closing: the settings are saved (jobs are stopped by the caller's JobBoard).
Status saveOnClose(Form& form, const std::filesystem::path& runDir, const SettingsStore& store);

}  // namespace quillary
