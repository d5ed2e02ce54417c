#pragma once
// One regular expression over one subject, in the ECMAScript-like dialect the
// program's patterns are written in: case-insensitive by default, "." excludes only
// the line feed, "\s" is ASCII white space, lazy quantifiers, "$1" in replacements.
// Backed by PCRE2 in UTF mode, always JIT-compiled. Never throws.
#include <memory>
#include <string>
#include <string_view>

namespace quillary {

// How a pattern is applied. The defaults are the ones nearly every caller wants.
struct RegexOptions {
  bool caseSensitive = false;
  bool multiline = true;     // "^" and "$" also at line breaks
  bool global = true;        // every match, not only the first
  bool quoteEscape = false;  // every "#引号" in the pattern stands for a double quote
};

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&);
  RegexMatcher& operator=(const RegexMatcher&);

  // True when the pattern could be run over the whole subject (also when nothing
  // matched); false for a rejected pattern and for a search that hit PCRE2's match
  // or depth limit.
  bool compile(std::string_view pattern, std::string_view subject, RegexOptions options = {});
  std::string pattern() const;
  // The subject with every match (only the first without global) replaced.
  std::string replaceAll(std::string_view replacement) const;
  int matchCount() const;
  std::string matchText(int n) const;            // n from 1
  std::string subMatchText(int n, int k) const;  // match n, group k, both from 1
  int subMatchCount() const;                     // groups in the first match

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Removes blank and white-space-only lines: pattern "\n\s*\r" replaced by nothing.
std::string collapseBlankLines(std::string_view text);

}  // namespace quillary
