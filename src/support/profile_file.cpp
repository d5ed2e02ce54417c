#include "support/profile_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Longest value handed back, in GBK bytes (a 10,240-byte buffer with its terminator).
constexpr std::size_t kMaxValueBytes = 10239;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Names are equal without regard to ASCII case; the second byte of a double-byte
// GBK character is compared exactly even when it looks like an ASCII letter.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    if (isLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      if (foldAscii(a[i]) != foldAscii(b[i])) return false;
      ++i;
    }
  }
  return true;
}

std::string_view cutAtCharacter(std::string_view gbk, std::size_t limit) {
  if (gbk.size() <= limit) return gbk;
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    const std::size_t len =
        (isLeadByte(static_cast<unsigned char>(gbk[pos])) && pos + 1 < gbk.size()) ? 2 : 1;
    if (pos + len > limit) break;
    pos += len;
  }
  return gbk.substr(0, pos);
}

std::string_view valueOf(std::string_view raw) {
  std::string_view v = trimBlanks(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return cutAtCharacter(v, kMaxValueBytes);
}

// A line break inside a name or value would split the line and could forge keys
// or sections of its own, so it becomes a blank.
std::string oneLine(std::string_view utf8) {
  std::string s = toGbk(utf8);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

struct Line {
  std::size_t begin = 0;       // first byte
  std::size_t contentEnd = 0;  // before "\r\n" / "\n"
  std::size_t next = 0;        // first byte of the following line
};

class LineCursor {
 public:
  explicit LineCursor(std::string_view data) : data_(data) {}
  bool next(Line& line) {
    if (pos_ >= data_.size()) return false;
    line.begin = pos_;
    const void* nl = std::memchr(data_.data() + pos_, '\n', data_.size() - pos_);
    std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data_.data()) : data_.size();
    line.next = nl ? end + 1 : end;
    if (end > line.begin && data_[end - 1] == '\r') --end;
    line.contentEnd = end;
    pos_ = line.next;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The section name when the line is a section line.
bool sectionName(std::string_view line, std::string_view& name) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '[') return false;
  const std::size_t close = line.find(']', i + 1);
  name = trimBlanks(
      line.substr(i + 1, (close == std::string_view::npos ? line.size() : close) - i - 1));
  return true;
}

struct KeyLine {
  std::string_view key;    // trimmed
  std::string_view value;  // raw, after "="
};

bool keyLine(std::string_view line, KeyLine& out) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  out.key = trimBlanks(line.substr(0, eq));
  out.value = line.substr(eq + 1);
  return true;
}

struct Location {
  bool sectionFound = false;
  std::size_t insertAt = 0;  // where a new key of the section goes
  bool keyFound = false;
  Line line;               // the key's line
  std::string_view key;    // its name as written
  std::string_view value;  // its raw value
};

// Start of the line holding pos, provided only blanks stand before pos on it.
bool startsLine(std::string_view data, std::size_t pos, std::size_t& lineBegin) {
  std::size_t i = pos;
  while (i > 0 && isBlank(data[i - 1])) --i;
  if (i > 0 && data[i - 1] != '\n') return false;
  lineBegin = i;
  return true;
}

Line lineAt(std::string_view data, std::size_t begin) {
  Line line;
  line.begin = begin;
  const void* nl = std::memchr(data.data() + begin, '\n', data.size() - begin);
  std::size_t end =
      nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data.data()) : data.size();
  line.next = nl ? end + 1 : end;
  if (end > begin && data[end - 1] == '\r') --end;
  line.contentEnd = end;
  return line;
}

// Case-folded search over two-byte blocks (Horspool with a bigram shift table):
// keys are written in few letters (hexadecimal digests), so single-byte shifts
// would stay short; bigram shifts are nearly the whole key, and a ledger of
// 100,000 keys is searched in a fraction of a millisecond.
class FoldedSearch {
 public:
  explicit FoldedSearch(std::string_view needle) : needle_(needle) {
    for (char& c : needle_) c = foldAscii(c);
    const std::size_t m = needle_.size();
    if (m < 2) return;
    // A small hashed table stays in the first-level cache; colliding bigrams keep
    // the smaller shift, which is always safe.
    const std::size_t longest = std::min<std::size_t>(m - 1, 255);
    shift_.assign(kTableSize, static_cast<std::uint8_t>(longest));
    for (std::size_t i = 0; i + 1 < m; ++i) {
      std::uint8_t& slot = shift_[bigram(needle_[i], needle_[i + 1])];
      slot = static_cast<std::uint8_t>(std::min<std::size_t>(slot, m - 2 - i));
    }
  }
  std::size_t find(std::string_view hay, std::size_t from, std::size_t end) const {
    const std::size_t m = needle_.size();
    if (m == 0) return std::string_view::npos;
    for (std::size_t pos = from; pos + m <= end;) {
      std::size_t step = 1;
      if (!shift_.empty()) {
        step = shift_[bigram(hay[pos + m - 2], hay[pos + m - 1])];
        if (step != 0) {
          pos += step;
          continue;
        }
        step = 1;
      }
      if (matchesAt(hay, pos)) return pos;
      pos += step;
    }
    return std::string_view::npos;
  }

 private:
  static constexpr std::size_t kTableSize = 4096;
  static std::size_t bigram(char a, char b) {
    return ((static_cast<std::size_t>(static_cast<unsigned char>(foldAscii(a))) << 4) ^
            static_cast<unsigned char>(foldAscii(b))) &
           (kTableSize - 1);
  }
  bool matchesAt(std::string_view hay, std::size_t pos) const {
    for (std::size_t j = 0; j < needle_.size(); ++j) {
      if (foldAscii(hay[pos + j]) != needle_[j]) return false;
    }
    return true;
  }
  std::string needle_;
  std::vector<std::uint8_t> shift_;
};

struct SectionSpan {
  bool found = false;
  std::size_t body = 0;  // first byte after the section line
  std::size_t end = 0;   // first byte of the next section line, or the end of the data
};

// The first section of that name. Only "[" characters are visited, so a large
// section costs no line-by-line walk.
SectionSpan findSection(std::string_view data, std::string_view section) {
  SectionSpan span;
  std::size_t from = 0;
  while (from < data.size()) {
    const void* hit = std::memchr(data.data() + from, '[', data.size() - from);
    if (!hit) break;
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - data.data());
    from = q + 1;
    std::size_t begin = 0;
    if (!startsLine(data, q, begin)) continue;
    if (span.found) {
      span.end = begin;
      return span;
    }
    const Line line = lineAt(data, begin);
    std::string_view name;
    if (sectionName(data.substr(line.begin, line.contentEnd - line.begin), name) &&
        sameName(name, section)) {
      span.found = true;
      span.body = line.next;
    }
    from = line.next;
  }
  span.end = data.size();
  return span;
}

// Just after the section's last key line (a line with "="), or after its section
// line when it has none: blank lines and comments that close the section stay below.
std::size_t insertionPoint(std::string_view data, const SectionSpan& span) {
  std::size_t cur = span.end;
  while (cur > span.body) {
    const std::size_t contentLimit = data[cur - 1] == '\n' ? cur - 1 : cur;
    const void* nl = contentLimit > span.body
                         ? ::memrchr(data.data() + span.body, '\n', contentLimit - span.body)
                         : nullptr;
    const std::size_t begin =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data.data()) + 1 : span.body;
    if (std::memchr(data.data() + begin, '=', contentLimit - begin)) return cur;
    cur = begin;
  }
  return span.body;
}

// The first section of that name; within it the first key of that name.
Location locate(std::string_view data, std::string_view section, std::string_view key) {
  Location loc;
  const SectionSpan span = findSection(data, section);
  if (!span.found) return loc;
  loc.sectionFound = true;
  const FoldedSearch search(key);
  for (std::size_t pos = span.body;
       (pos = search.find(data, pos, span.end)) != std::string_view::npos; ++pos) {
    std::size_t begin = 0;
    if (!startsLine(data, pos, begin)) continue;
    const Line line = lineAt(data, begin);
    KeyLine kv;
    if (keyLine(data.substr(line.begin, line.contentEnd - line.begin), kv) &&
        sameName(kv.key, key)) {
      loc.keyFound = true;
      loc.line = line;
      loc.key = kv.key;
      loc.value = kv.value;
      return loc;
    }
  }
  loc.insertAt = insertionPoint(data, span);
  return loc;
}

}  // namespace

namespace profile_syntax {
bool sectionLine(std::string_view line, std::string_view& name) { return sectionName(line, name); }
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  KeyLine kv;
  if (!quillary::keyLine(line, kv)) return false;
  key = kv.key;
  value = kv.value;
  return true;
}
bool sameName(std::string_view a, std::string_view b) { return quillary::sameName(a, b); }
void foldName(std::string_view name, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < name.size();) {
    if (isLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      out.append(name.substr(i, 2));
      i += 2;
    } else {
      out.push_back(foldAscii(name[i]));
      ++i;
    }
  }
}
std::string_view valueOf(std::string_view raw) { return quillary::valueOf(raw); }
std::string oneLine(std::string_view utf8) { return quillary::oneLine(utf8); }
std::string_view trimBlanks(std::string_view s) { return quillary::trimBlanks(s); }
}  // namespace profile_syntax

ProfileFile ProfileFile::load(const std::filesystem::path& path) {
  ProfileFile profile;
  profile.data_ = readFileBytes(path);
  if (profile.data_.empty()) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    profile.unreadable_ = !ec && size > 0;
  }
  return profile;
}

std::optional<std::string> ProfileFile::find(std::string_view section, std::string_view key) const {
  const std::string gbkSection = std::string(trimBlanks(toGbk(section)));
  const std::string gbkKey = std::string(trimBlanks(toGbk(key)));
  if (gbkKey.empty()) return std::nullopt;
  const Location loc = locate(data_, gbkSection, gbkKey);
  if (!loc.keyFound) return std::nullopt;
  return fromGbk(valueOf(loc.value));
}

std::string ProfileFile::get(std::string_view section, std::string_view key) const {
  return find(section, key).value_or(std::string());
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string gbkSection = std::string(trimBlanks(oneLine(section)));
  const std::string gbkKey = std::string(trimBlanks(oneLine(key)));
  if (gbkKey.empty()) return;
  const std::string gbkValue = oneLine(value);
  const Location loc = locate(data_, gbkSection, gbkKey);
  if (loc.keyFound) {
    std::string replacement;
    replacement.reserve(loc.key.size() + 1 + gbkValue.size());
    replacement.append(loc.key).append("=").append(gbkValue);
    data_.replace(loc.line.begin, loc.line.contentEnd - loc.line.begin, replacement);
    return;
  }
  std::string insert;
  if (loc.sectionFound) {
    if (loc.insertAt > 0 && data_[loc.insertAt - 1] != '\n') insert += "\r\n";
    insert.append(gbkKey).append("=").append(gbkValue).append("\r\n");
    data_.insert(loc.insertAt, insert);
    return;
  }
  if (!data_.empty() && data_.back() != '\n') insert += "\r\n";
  insert.append("[").append(gbkSection).append("]\r\n");
  insert.append(gbkKey).append("=").append(gbkValue).append("\r\n");
  data_.append(insert);
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
  std::vector<std::string> result;
  for (auto& [key, value] : entries(section)) result.push_back(std::move(key));
  return result;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::entries(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> result;
  const std::string gbkSection = std::string(trimBlanks(toGbk(section)));
  const std::string_view data = data_;
  LineCursor cursor(data);
  Line line;
  bool inside = false;
  while (cursor.next(line)) {
    const std::string_view text = data.substr(line.begin, line.contentEnd - line.begin);
    std::string_view name;
    if (sectionName(text, name)) {
      if (inside) break;
      inside = sameName(name, gbkSection);
      continue;
    }
    KeyLine kv;
    if (inside && keyLine(text, kv) && !kv.key.empty()) {
      result.emplace_back(fromGbk(kv.key), fromGbk(valueOf(kv.value)));
    }
  }
  return result;
}

Status ProfileFile::save(const std::filesystem::path& path) const {
  if (unreadable_) return Status::failure(pathToUtf8(path) + "：无法读取，未覆盖");
  return atomicWrite(path, data_);
}

std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key) {
  return ProfileFile::load(path).get(section, key);
}

Status writeProfileString(const std::filesystem::path& path, std::string_view section,
                          std::string_view key, std::string_view value) {
  ProfileFile profile = ProfileFile::load(path);
  profile.set(section, key, value);
  return profile.save(path);
}

}  // namespace quillary
