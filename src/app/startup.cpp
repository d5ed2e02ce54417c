/*
 * Takes the process from its arguments to a ready window. The run directory comes from --run-dir
 * if given, else from the executable's folder when files can be made there, else from ~/Quillary,
 * and is made absolute with no trailing separator. startUp fills the folder boxes first, then
 * loads the stored settings over them. It then protects plain credentials, reports unreadable ones
 * once, sets the status bar and renews the desktop launcher. saveOnClose writes the settings back
 * to the same data/setsoft.ini.
 */
#include "app/startup.hpp"

#include <system_error>

#include "app/service_settings_file.hpp"
#include "platform/desktop_shortcut.hpp"
#include "platform/system_paths.hpp"
#include "support/file_util.hpp"

namespace quillary {
namespace fs = std::filesystem;

std::string windowCaption() {
  std::string caption(kProductName);
  caption += "v";
  caption += kProductVersion;
  return caption;
}

// The last matching argument wins. A bare --run-dir as the final argument is ignored, and so is
// --run-dirX without "=". A "--run-dir=" with nothing after it gives an empty path, which is
// dropped below, so the default choice applies.
std::optional<fs::path> runDirArgument(int argc, const char* const* argv) {
  constexpr std::string_view kOption = "--run-dir";
  std::optional<fs::path> found;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == kOption && i + 1 < argc && argv[i + 1]) {
      found = pathFromUtf8(argv[++i]);
    } else if (arg.starts_with(kOption) && arg.size() > kOption.size() &&
               arg[kOption.size()] == '=') {
      found = pathFromUtf8(arg.substr(kOption.size() + 1));
    }
  }
  if (found && found->empty()) found.reset();
  return found;
}

fs::path chooseRunDirectory(const std::optional<fs::path>& override,
                            const fs::path& executableFolder, bool executableFolderWritable,
                            const fs::path& perUserFolder) {
  if (override) return *override;
  if (executableFolderWritable && !executableFolder.empty()) return executableFolder;
  return perUserFolder;
}

namespace {
// Absolute and normal, without a trailing separator.
fs::path normalFolder(fs::path dir) {
  // If absolute() fails, dir stays as given and is not normalised; the trailing-separator trim
  // below still runs on it.
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  if (!ec) dir = absolute.lexically_normal();
  // "dir/" normalises to "dir/" with an empty last part: no trailing separator.
  if (dir.has_parent_path() && dir.filename().empty()) dir = dir.parent_path();
  return dir;
}

fs::path runDirectoryFor(const std::optional<fs::path>& override, const fs::path& executable) {
  const fs::path exeFolder = executable.parent_path();
  return normalFolder(chooseRunDirectory(override, exeFolder, isWritableFolder(exeFolder),
                                         homeFolder() / "Quillary"));
}
}  // namespace

fs::path resolveRunDirectory(int argc, const char* const* argv) {
  return runDirectoryFor(runDirArgument(argc, argv), executablePath());
}

bool relocationApplies(std::string_view runDir, bool hasDataFolder) {
  return runDir.find("morvandel") == std::string_view::npos && !hasDataFolder &&
         runDir.starts_with('C');
}

void prepareWorkingFolders(Form& form, const fs::path& runDir) {
  form.setText(ctl::JokePictureFolder, pathToUtf8(runDir / "meinv"));
  // Start-up goes on without them; the jobs that write there report the failure.
  createFolderPath(runDir / "html" / "img").ignoreFailure();
  createFolderPath(runDir / "gif").ignoreFailure();
  form.setText(ctl::LibraryFolder, pathToUtf8(runDir / "gif"));
  if (form.text(ctl::ScreenFolder).empty())
    form.setText(ctl::ScreenFolder, form.text(ctl::LibraryFolder));
  form.setText(ctl::RewriteFolder, pathToUtf8(runDir / "伪原创html"));
  createFolderPath(runDir / "伪原创html" / "img").ignoreFailure();
}

std::string startUp(Form& form, const fs::path& runDir, const SettingsStore& store,
                    const StartupOptions& options) {
  prepareWorkingFolders(form, runDir);
  const fs::path settings = settingsFilePath(runDir);  // makes the data folder
  // The folder boxes were set just before this load, so stored values replace them; e.g. a saved
  // ScreenFolder overrides the gif path that prepareWorkingFolders copied in.
  const SettingsLoad loaded = store.load(form, settings);
  protectPlainServiceCredential(settings, store.protection());
  [[maybe_unused]] bool keyProtected =
      store.protectPlainKey(settings);  // the save on close tries again
  // Said once per start; the stored values stay until the user gives new ones.
  if (loaded.keyUnreadable) form.showMessage(kKeyUnreadableMessage);
  if (serviceCredentialUnreadable(settings, store.protection()))
    form.showMessage(kCredentialUnreadableMessage);
  form.setText(ctl::StatusBar, pathToUtf8(runDir));
  if (options.desktopShortcut) {
    const fs::path executable = options.executable.empty() ? executablePath() : options.executable;
    // A launcher made from a run started with --run-dir starts that run directory again.
    const bool passRunDir = normalFolder(runDir) != runDirectoryFor(std::nullopt, executable);
    renewDesktopShortcut(executable, runDir, passRunDir);
  }
  return windowCaption();
}

Status saveOnClose(Form& form, const fs::path& runDir, const SettingsStore& store) {
  return store.save(form, settingsFilePath(runDir));
}

}  // namespace quillary
