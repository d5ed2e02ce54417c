/*
 * Splits the input into lines that keep their own breaks, then fills each line with one translated
 * entry. Entries go one per line, or one per non-blank line with the blank lines left empty, so
 * the input's line structure is rebuilt.
 */
#include "rewrite/translated_lines.hpp"

namespace quillary {

namespace {

struct Line {
  std::string_view text;  // without its line break
  std::string_view brk;   // "\r\n", "\n" or "" (the last line)
};

// Always yields at least one line: "a\r\nb" gives {"a", "\r\n"} and {"b", ""}, and input that ends
// in a break adds a final empty line.
std::vector<Line> splitLines(std::string_view input) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = input.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({input.substr(start), {}});
      return lines;
    }
    const bool cr = lf > start && input[lf - 1] == '\r';
    const std::size_t end = cr ? lf - 1 : lf;
    lines.push_back({input.substr(start, end - start), input.substr(end, lf + 1 - end)});
    start = lf + 1;
  }
}

bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

std::string_view withoutCr(std::string_view s) {
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> joinTranslatedLines(std::string_view input,
                                               const std::vector<std::string>& entries) {
  const std::vector<Line> lines = splitLines(input);
  std::size_t nonBlank = 0;
  for (const Line& line : lines) nonBlank += isBlank(line.text) ? 0 : 1;
  // When the entry count equals the line count, blank lines also take an entry; this per-line
  // match is tried before the non-blank one.
  const bool onePerLine = entries.size() == lines.size();
  if (!onePerLine && entries.size() != nonBlank) return std::nullopt;
  std::string out;
  std::size_t next = 0;
  for (const Line& line : lines) {
    if (onePerLine || !isBlank(line.text)) out.append(withoutCr(entries[next++]));
    out.append(line.brk);
  }
  return out;
}

}  // namespace quillary
