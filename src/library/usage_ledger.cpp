/*
 * Keeps per-key usage counts in an INI-style ledger file. The free functions read or write one key
 * through the profile API. UsageLedger instead loads the file once and splits it into the text
 * before its section, the section's lines and the text after. It indexes the key lines in an
 * open-addressing table of slots. Changes never edit text in place: each new or changed line is
 * appended to store_ and its Line entry repointed. bytes() then joins the prefix, the lines in
 * order and the suffix.
 */
#include "library/usage_ledger.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_map>

#include "support/file_util.hpp"
#include "support/profile_file.hpp"

namespace quillary {

namespace syntax = profile_syntax;

namespace {

// Like the profile API's integer read: leading digits count, anything else is 0.
long long countOf(std::string_view value) {
  const char* first = value.data();
  const char* last = value.data() + value.size();
  // from_chars does not accept a leading '+', so it is skipped. "12abc" gives 12, and "abc" gives
  // 0.
  if (first != last && *first == '+') ++first;
  long long n = 0;
  const auto [end, ec] = std::from_chars(first, last, n);
  return ec == std::errc{} ? n : 0;
}

std::uint64_t hashOf(std::string_view folded) {
  // 64-bit FNV-1a over the folded key bytes.
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : folded) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The key as the ledger file holds it: GBK, one line, trimmed.
std::string fileKey(std::string_view key) {
  // A single-line ASCII key is only trimmed; any other key goes through oneLine first.
  const bool ascii = std::none_of(key.begin(), key.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n';
  });
  return std::string(syntax::trimBlanks(ascii ? std::string(key) : syntax::oneLine(key)));
}

}  // namespace

long long ledgerGet(const std::filesystem::path& ledgerFile, std::string_view key) {
  return countOf(readProfileString(ledgerFile, kLedgerSection, key));
}

std::unordered_map<std::string, long long> ledgerCounts(const std::filesystem::path& ledgerFile) {
  std::unordered_map<std::string, long long> counts;
  for (const auto& [key, value] : ProfileFile::load(ledgerFile).entries(kLedgerSection)) {
    std::string lower = key;
    // Only ASCII letters are lower-cased, so lookups in the returned map must fold keys the same
    // way.
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    counts.emplace(std::move(lower),
                   countOf(value));  // the first of repeated keys counts, as in ledgerGet
  }
  return counts;
}

bool ledgerPut(const std::filesystem::path& ledgerFile, std::string_view key, long long count) {
  std::error_code ec;
  if (ledgerFile.has_parent_path() && !std::filesystem::is_directory(ledgerFile.parent_path(), ec))
    createFolderPath(ledgerFile.parent_path()).ignoreFailure();  // the write below reports it
  return writeProfileString(ledgerFile, kLedgerSection, key, std::to_string(count)).ok();
}

std::filesystem::path pictureLedgerPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "gif.ini";
}

std::filesystem::path jokeLedgerPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "duanzi.ini";
}

// Resets everything first, so the ledger can be loaded again.
bool UsageLedger::load(const std::filesystem::path& file, std::string& error) {
  *this = UsageLedger();
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // A missing file is an empty ledger, not an error.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  store_ = readFileBytes(file);
  // A file that reads as empty while its size is nonzero is treated as unreadable.
  if (ec || status.type() != std::filesystem::file_type::regular ||
      (store_.empty() && std::filesystem::file_size(file, ec) > 0)) {
    // Kept as it is: counts that cannot be read are not replaced by new ones.
    error = "无法读取使用次数文件 " + pathToUtf8(file);
    return false;
  }
  if (store_.empty()) return true;
  const std::string section = syntax::oneLine(kLedgerSection);
  const std::string_view data = store_;
  std::size_t pos = 0;
  // bodyStart stays at the end of the data when no section is found.
  std::size_t bodyStart = data.size();
  // The first section of that name; it ends at the next section line.
  while (pos < data.size() && !sectionFound_) {
    const char* nl =
        static_cast<const char*>(std::memchr(data.data() + pos, '\n', data.size() - pos));
    const std::size_t next = nl ? static_cast<std::size_t>(nl - data.data()) + 1 : data.size();
    std::string_view name;
    if (syntax::sectionLine(withoutLineEnd(data.substr(pos, next - pos)), name) &&
        syntax::sameName(name, section)) {
      sectionFound_ = true;
      bodyStart = next;
    }
    pos = next;
  }
  // Without a section, the whole file is prefix, and put later adds the section header to it.
  if (!sectionFound_) {
    prefix_ = store_;
    return true;
  }
  prefix_ = store_.substr(0, bodyStart);
  // The line estimate keeps the table at most half full: 100 lines give an estimate of 101 and a
  // capacity of 256.
  const std::size_t estimate =
      static_cast<std::size_t>(std::count(data.begin() + bodyStart, data.end(), '\n')) + 1;
  std::size_t capacity = 16;
  while (capacity < estimate * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  lines_.reserve(estimate);
  std::size_t bodyEnd = data.size();
  for (pos = bodyStart; pos < data.size();) {
    const char* nl =
        static_cast<const char*>(std::memchr(data.data() + pos, '\n', data.size() - pos));
    const std::size_t next = nl ? static_cast<std::size_t>(nl - data.data()) + 1 : data.size();
    const std::string_view text = withoutLineEnd(data.substr(pos, next - pos));
    std::string_view name;
    if (syntax::sectionLine(text, name)) {
      bodyEnd = pos;
      break;
    }
    // Every line of the section is kept, comments and blank lines included, so bytes() reproduces
    // them.
    lines_.push_back({pos, static_cast<std::uint32_t>(next - pos)});
    std::string_view key, value;
    if (syntax::keyLine(text, key, value)) {
      // insertAt_ ends just past the last key line, which is where put adds new keys.
      insertAt_ = lines_.size();
      if (!key.empty()) index(lines_.size() - 1, key);
    }
    pos = next;
  }
  // The suffix starts at the next section line, or is empty.
  suffix_ = store_.substr(bodyEnd);
  return true;
}

namespace {
// A slot holds the line index + 1 in its low half and the key's hash in its high
// half, so most probes are decided without looking at the line.
std::uint64_t slotValue(std::size_t lineIndex, std::uint64_t hash) {
  // Storing the line index + 1 keeps a used slot nonzero, since 0 marks an empty slot. A line
  // index must fit in 32 bits.
  return (hash & 0xFFFFFFFF00000000ULL) | static_cast<std::uint64_t>(lineIndex + 1);
}
std::size_t slotLine(std::uint64_t slot) {
  return static_cast<std::size_t>(slot & 0xFFFFFFFFULL) - 1;
}

// The folded form of a name; names without upper-case letters or double-byte
// characters (hexadecimal keys) are their own folded form and are not copied.
std::string_view folded(std::string_view name, std::string& buffer) {
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return name;
  syntax::foldName(name, buffer);
  return buffer;
}
}  // namespace

std::size_t UsageLedger::slotOf(std::string_view foldedKey, std::uint64_t hash) const {
  // The table size is always a power of two, so the mask replaces a modulo. The load limit in
  // index() leaves an empty slot, which ends the probe.
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t high = hash & 0xFFFFFFFF00000000ULL;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    if (slots_[s] == 0) return s;
    // Different high hash halves mean different keys, so the line is not parsed.
    if ((slots_[s] & 0xFFFFFFFF00000000ULL) != high) continue;
    std::string_view key, value;
    syntax::keyLine(withoutLineEnd(line(slotLine(slots_[s]))), key, value);
    if (syntax::sameName(key, foldedKey)) return s;
  }
}

void UsageLedger::index(std::size_t lineIndex) {
  std::string_view key, value;
  syntax::keyLine(withoutLineEnd(line(lineIndex)), key, value);
  index(lineIndex, key);
}

void UsageLedger::index(std::size_t lineIndex, std::string_view key) {
  // The table grows before an insert would pass 70% full: with 16 slots, (11 + 1) * 10 > 112, so
  // the 12th key doubles the table to 32.
  if (slots_.empty() || (used_ + 1) * 10 > slots_.size() * 7) grow();
  const std::string_view name = folded(key, foldBuffer_);
  const std::uint64_t hash = hashOf(name);
  const std::size_t s = slotOf(name, hash);
  if (slots_[s] != 0) return;  // the first line of a key is the one that counts
  slots_[s] = slotValue(lineIndex, hash);
  ++used_;
}

void UsageLedger::grow() {
  // Hashes are recomputed from the lines, because a slot keeps only the high half.
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
  for (const std::uint64_t entry : old) {
    if (entry == 0) continue;
    std::string_view key, value;
    syntax::keyLine(withoutLineEnd(line(slotLine(entry))), key, value);
    const std::string_view name = folded(key, foldBuffer_);
    const std::uint64_t hash = hashOf(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = slotValue(slotLine(entry), hash);
  }
}

// Old text stays in store_ and only offsets are returned, so the offsets of other lines remain
// valid.
std::size_t UsageLedger::appendLine(std::string_view text) {
  const std::size_t offset = store_.size();
  store_.append(text);
  return offset;
}

long long UsageLedger::get(std::string_view key) const {
  // Before a load that found a section, there is no table, so every key counts as 0.
  if (slots_.empty()) return 0;
  const std::string gbkKey = fileKey(key);
  if (gbkKey.empty()) return 0;
  std::string buffer;
  const std::string_view name = folded(gbkKey, buffer);
  const std::size_t s = slotOf(name, hashOf(name));
  if (slots_[s] == 0) return 0;
  std::string_view written, value;
  syntax::keyLine(withoutLineEnd(line(slotLine(slots_[s]))), written, value);
  return countOf(syntax::valueOf(value));
}

void UsageLedger::put(std::string_view key, long long count) {
  const std::string gbkKey = fileKey(key);
  if (gbkKey.empty()) return;
  const std::string value = std::to_string(count);
  std::string buffer;
  const std::string_view foldedKey = folded(gbkKey, buffer);
  if (!slots_.empty()) {
    const std::size_t s = slotOf(foldedKey, hashOf(foldedKey));
    if (slots_[s] != 0) {
      // The key's line becomes key (as written) "=" value, its line end kept.
      Line& target = lines_[slotLine(slots_[s])];
      const std::string_view old = line(slotLine(slots_[s]));
      // ending keeps the line's original "\r\n" or "\n", or nothing on a final line without one.
      const std::string_view ending = old.substr(withoutLineEnd(old).size());
      std::string_view name, oldValue;
      syntax::keyLine(withoutLineEnd(old), name, oldValue);
      std::string text;
      text.reserve(name.size() + 1 + value.size() + ending.size());
      text.append(name).append("=").append(value).append(ending);
      // The key keeps its spelling from the file, not the caller's case.
      target = {appendLine(text), static_cast<std::uint32_t>(text.size())};
      return;
    }
  }
  if (!sectionFound_) {
    if (!prefix_.empty() && prefix_.back() != '\n') prefix_ += "\r\n";
    prefix_.append("[").append(syntax::oneLine(kLedgerSection)).append("]\r\n");
    sectionFound_ = true;
  }
  // A new key goes after the section's last key line, on a line of its own.
  if (insertAt_ > 0) {
    // The last key line may be the file's last line with no line end; it is rewritten with "\r\n"
    // so the new key starts a line of its own.
    const std::string_view before = line(insertAt_ - 1);
    if (before.empty() || before.back() != '\n') {
      const std::string text = std::string(before) + "\r\n";
      lines_[insertAt_ - 1] = {appendLine(text), static_cast<std::uint32_t>(text.size())};
    }
  } else if (!prefix_.empty() && prefix_.back() != '\n') {
    prefix_ += "\r\n";
  }
  const std::string text = gbkKey + "=" + value + "\r\n";
  // Every indexed line lies before insertAt_. Inserting here shifts only later comment or blank
  // lines, so no slot's line index changes.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt_),
                Line{appendLine(text), static_cast<std::uint32_t>(text.size())});
  // The new line is indexed from its own text, at the position it was just given.
  index(insertAt_);
  ++insertAt_;
}

std::string UsageLedger::bytes() const {
  std::size_t size = prefix_.size() + suffix_.size();
  // The exact size is summed first, so the output is allocated once.
  for (const Line& l : lines_) size += l.length;
  std::string out;
  out.reserve(size);
  out.append(prefix_);
  for (const Line& l : lines_) out.append(store_, l.offset, l.length);
  out.append(suffix_);
  return out;
}

}  // namespace quillary
