/*
 * Picks where the single-instance socket lives: a folder owned by this user alone, tried in order
 * from $XDG_RUNTIME_DIR, a per-uid folder under the temporary folder, then ~/.cache/quillary. The
 * uid in both the folder and the name keeps users apart, and isPrivateFolder judges each
 * candidate.
 */
#include "platform/single_instance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system_paths.hpp"

namespace quillary {

namespace fs = std::filesystem;

namespace {

fs::path environmentFolder(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty or relative values are ignored, so a relative path never resolves against the
  // working folder.
  if (!value || !*value) return {};
  fs::path folder(value);
  return folder.is_absolute() ? folder : fs::path();
}

// Makes the folder (0700) when missing; true when it then qualifies.
bool privateFolderMade(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  ::mkdir(folder.c_str(), 0700);  // an existing folder is judged below, never changed
  return isPrivateFolder(folder);
}

}  // namespace

std::string singleInstanceName() {
  return std::string(kSingleInstanceBase) + "-" + std::to_string(::getuid());
}

bool isPrivateFolder(const fs::path& folder) {
  struct stat st {};
  // lstat rather than stat, so a link pointing at a private folder does not qualify.
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

fs::path singleInstancePath() {
  const std::string name = singleInstanceName();
  const fs::path runtime = environmentFolder("XDG_RUNTIME_DIR");
  if (!runtime.empty() && isPrivateFolder(runtime)) return runtime / name;
  fs::path temporary = environmentFolder("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  const fs::path inTemporary = temporary / ("quillary-" + std::to_string(::getuid()));
  if (privateFolderMade(inTemporary)) return inTemporary / name;
  const fs::path inCache = homeFolder() / ".cache" / "quillary";
  if (privateFolderMade(inCache)) return inCache / name;
  // Empty tells the caller that no private folder could be found or made.
  return {};
}

}  // namespace quillary
