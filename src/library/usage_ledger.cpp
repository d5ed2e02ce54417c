#include "library/usage_ledger.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "support/file_util.hpp"
#include "support/profile_file.hpp"

namespace quillary {

long long ledgerGet(const std::filesystem::path& ledgerFile, std::string_view key) {
  const std::string value = readProfileString(ledgerFile, kLedgerSection, key);
  // Like the profile API's integer read: leading digits count, anything else is 0.
  const char* first = value.data();
  const char* last = value.data() + value.size();
  if (first != last && *first == '+') ++first;
  long long n = 0;
  const auto [end, ec] = std::from_chars(first, last, n);
  return ec == std::errc{} ? n : 0;
}

bool ledgerPut(const std::filesystem::path& ledgerFile, std::string_view key, long long count) {
  std::error_code ec;
  if (ledgerFile.has_parent_path() && !std::filesystem::is_directory(ledgerFile.parent_path(), ec))
    createFolderPath(ledgerFile.parent_path());
  return writeProfileString(ledgerFile, kLedgerSection, key, std::to_string(count));
}

std::filesystem::path pictureLedgerPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "gif.ini";
}

std::filesystem::path jokeLedgerPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "duanzi.ini";
}

}  // namespace quillary
