/*
 * Splits a path into steps: a bare name, a quoted name in brackets, or a decimal index in
 * brackets. For example, "a.b[2]['odd name']" gives name a, name b, index 2, name odd name. An
 * empty path gives no steps, and any malformed part rejects the whole path.
 */
#include "support/json_path.hpp"

namespace quillary::json_detail {
namespace {

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<std::vector<Step>> parsePath(std::string_view path) {
  std::vector<Step> steps;
  std::size_t i = 0;
  const std::size_t n = path.size();
  bool first = true;
  while (i < n) {
    Step step;
    if (path[i] == '[') {
      ++i;
      if (i >= n) return std::nullopt;
      if (path[i] == '\'' || path[i] == '"') {
        const char quote = path[i++];
        while (i < n && path[i] != quote) {
          // A backslash takes the next character literally, so the quote character can be part of
          // the name.
          if (path[i] == '\\' && i + 1 < n) ++i;
          step.name.push_back(path[i++]);
        }
        if (i >= n) return std::nullopt;
        ++i;  // closing quote
      } else {
        // Only digits are accepted here, so "[-1]" and "[]" are rejected.
        if (path[i] < '0' || path[i] > '9') return std::nullopt;
        step.isIndex = true;
        while (i < n && path[i] >= '0' && path[i] <= '9') {
          // Saturate: an index this large simply addresses nothing.
          if (step.index < (std::size_t{1} << 40)) step.index = step.index * 10 + (path[i] - '0');
          ++i;
        }
      }
      if (i >= n || path[i] != ']') return std::nullopt;
      ++i;
    } else {
      // Only the first step may be a bare name without a leading dot; "a..b" and ".a" both fail.
      if (!first) {
        if (path[i] != '.') return std::nullopt;
        ++i;
      }
      if (i >= n || !isNameStart(path[i])) return std::nullopt;
      while (i < n && isNameChar(path[i])) step.name.push_back(path[i++]);
    }
    steps.push_back(std::move(step));
    first = false;
  }
  return steps;
}

}  // namespace quillary::json_detail
