/*
 * Finds the user's home, config and XDG user folders, the running executable, and whether a folder
 * can be written, on a POSIX system. homeFolder and configFolder feed xdgUserDir, which scans
 * user-dirs.dirs in the config folder and otherwise falls back to a folder under home. Every call
 * reads the environment and files again, since nothing is cached.
 */
#include "platform/system_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace quillary {
namespace fs = std::filesystem;

namespace {

// An unset variable and one set to empty both give an empty string, so callers treat the two cases
// alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs: lines like XDG_DESKTOP_DIR="$HOME/Desktop".
fs::path xdgUserDir(const char* name, const char* fallback) {
  const fs::path home = homeFolder();
  std::ifstream in(configFolder() / "user-dirs.dirs");
  const std::string key = std::string("XDG_") + name + "_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    // rfind(key, 0) matches only at position 0, which makes it a prefix test: key
    // "XDG_DESKTOP_DIR=" matches the line XDG_DESKTOP_DIR="$HOME/Desktop".
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      // "$HOME" is five characters, so substr(5) keeps the rest: with home /home/a,
      // "$HOME/Desktop" becomes "/home/a/Desktop".
      value = home.string() + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;  // only absolute paths or $HOME-relative ones are valid there
    }
    fs::path dir(value);
    // A user-dirs entry pointing at HOME itself means "disabled": use the fallback.
    if (dir.lexically_normal() == home.lexically_normal()) break;
    return dir;
  }
  // Also reached when the file cannot be opened, because getline then fails at once.
  return home / fallback;
}

}  // namespace

fs::path homeFolder() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  // Falls back to the password entry for the real user id, and to /tmp when that entry has no home
  // either.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::path("/tmp");
}

fs::path configFolder() {
  const std::string xdg = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  return homeFolder() / ".config";
}

fs::path documentsFolder() { return xdgUserDir("DOCUMENTS", "Documents"); }

fs::path desktopFolder() { return xdgUserDir("DESKTOP", "Desktop"); }

fs::path executablePath() {
  std::error_code ec;
  // On any error reading the /proc link, an empty path comes back instead of an exception.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

bool isWritableFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  // Write permission lets entries be created, and search permission (X_OK) lets them be reached by
  // path. access checks both against the real user id.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace quillary
