/*
 * Keeps a running count of characters per app id and month in an INI file under the run directory,
 * and turns a count and a quota into a status line. Reads and the read-add-write update share one
 * mutex, so jobs in this process that count at the same time do not lose each other's additions.
 */
#include "rewrite/usage_meter.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "support/profile_file.hpp"

namespace quillary {

namespace {
// Jobs that rewrite at once count into the same file.
std::mutex g_usageFileMutex;
}  // namespace

std::filesystem::path usageFilePath(const std::filesystem::path& runDir) {
  return runDir / "data" / std::filesystem::path(u8"翻译用量.ini");
}

std::string currentMonth() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  const std::string month = std::to_string(local.tm_mon + 1);
  // tm_mon counts from 0, and a one-digit month gets a leading zero, so tm_mon 2 gives "-03".
  return std::to_string(local.tm_year + 1900) + (month.size() < 2 ? "-0" : "-") + month;
}

long long translatedCharacters(const std::filesystem::path& runDir, std::string_view appid,
                               std::string_view month) {
  std::lock_guard lock(g_usageFileMutex);
  // A stored value that is not a number reads as 0.
  return std::atoll(ProfileFile::load(usageFilePath(runDir)).get(appid, month).c_str());
}

std::optional<long long> addTranslatedCharacters(const std::filesystem::path& runDir,
                                                 std::string_view appid, std::string_view month,
                                                 long long characters) {
  std::lock_guard lock(g_usageFileMutex);
  const std::filesystem::path path = usageFilePath(runDir);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  ProfileFile file = ProfileFile::load(path);
  const long long total = std::atoll(file.get(appid, month).c_str()) + characters;
  file.set(appid, month, std::to_string(total));
  if (!file.save(path)) return std::nullopt;
  return total;
}

// Integer form of used/quota >= 0.9: 45000 of 50000 gives 450000 >= 450000, which is true. A quota
// of 0 or less never warns.
bool usageNearQuota(long long used, long long quota) { return quota > 0 && used * 10 >= quota * 9; }

std::string usageText(long long used, long long quota) {
  std::string text = "本月已翻译 " + std::to_string(used);
  if (quota <= 0) return text + " 字符";
  // The percentage rounds down: 44999 of 50000 shows 89%.
  text += " / " + std::to_string(quota) + " 字符（" + std::to_string(used * 100 / quota) + "%）";
  if (usageNearQuota(used, quota)) text += "，额度即将用完";
  return text;
}

}  // namespace quillary
