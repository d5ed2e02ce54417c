#pragma once
// Characters sent to the translation provider, per app id and calendar month, kept
// in the run directory's data folder so the count outlives the program: the provider
// bills by characters per month, and a free quota that runs out ends in 54004.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// runDir/data/翻译用量.ini: one section per app id, one key per month ("2026-12").
std::filesystem::path usageFilePath(const std::filesystem::path& runDir);
// The current month in local time, "YYYY-MM".
std::string currentMonth();

// Characters counted so far for the app id in the month.
long long translatedCharacters(const std::filesystem::path& runDir, std::string_view appid,
                               std::string_view month);
// Adds characters and returns the month's new total; nullopt when the file could not
// be written (the count on disk is then unchanged).
std::optional<long long> addTranslatedCharacters(const std::filesystem::path& runDir,
                                                 std::string_view appid, std::string_view month,
                                                 long long characters);

// The free monthly quota of the standard tier, the quota box's default.
inline constexpr long long kStandardFreeQuota = 50000;
// "本月已翻译 45000 / 50000 字符（90%）", with a warning from 90 % on.
std::string usageText(long long used, long long quota);
bool usageNearQuota(long long used, long long quota);

}  // namespace quillary
