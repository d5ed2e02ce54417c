#pragma once
// Usage counts per item key, kept apart from the items in two INI files with the
// single section "使用次数". A missing key or file, or a value that is not a
// number, counts as 0. Entries are never removed.
#include <filesystem>
#include <string_view>

namespace quillary {

inline constexpr std::string_view kLedgerSection = "使用次数";

long long ledgerGet(const std::filesystem::path& ledgerFile, std::string_view key);
// Writes the count atomically; false when the file could not be written.
bool ledgerPut(const std::filesystem::path& ledgerFile, std::string_view key, long long count);

// runDir/"data/gif.ini" (pictures) and runDir/"data/duanzi.ini" (joke texts).
std::filesystem::path pictureLedgerPath(const std::filesystem::path& runDir);
std::filesystem::path jokeLedgerPath(const std::filesystem::path& runDir);

}  // namespace quillary
