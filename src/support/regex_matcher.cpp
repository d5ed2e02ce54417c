#include "support/regex_matcher.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

#include "support/text_codec.hpp"

namespace quillary {
namespace {

constexpr std::string_view kQuoteMarker = "#引号";

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

// Next position after the character at pos, never inside a UTF-8 character;
// stray bytes of invalid UTF-8 are stepped over one by one.
std::size_t nextCharacter(std::string_view s, std::size_t pos) {
  std::int32_t cp = 0;
  return pos + decodeUtf8(s, pos, cp);
}

}  // namespace

struct RegexMatcher::State {
  std::string pattern;
  std::string subject;
  bool global = true;
  bool ok = false;
  int groups = 0;  // capture groups of the pattern
  // Per match, (groups + 1) pairs of offsets; PCRE2_UNSET for groups that did not take part.
  std::vector<PCRE2_SIZE> offsets;
  int matches = 0;

  std::string_view group(int n, int k) const {
    if (!ok || n < 1 || n > matches || k < 0 || k > groups) return {};
    const std::size_t base = (static_cast<std::size_t>(n - 1) * (groups + 1) + k) * 2;
    const PCRE2_SIZE start = offsets[base];
    const PCRE2_SIZE end = offsets[base + 1];
    if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start) return {};
    return std::string_view(subject).substr(start, end - start);
  }

  // Records every match (only the first without global) of the code over the
  // subject; false when PCRE2 could not search the whole subject.
  bool collectMatches(pcre2_code* code) {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
        pcre2_match_data_create_from_pattern(code, nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> mctx(
        pcre2_match_context_create(nullptr));
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack(
        pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr));
    if (!md || !mctx) return false;
    if (jitStack) pcre2_jit_stack_assign(mctx.get(), nullptr, jitStack.get());

    const std::string& subj = subject;
    const auto* data = reinterpret_cast<PCRE2_SPTR>(subj.data());
    const std::size_t pairs = static_cast<std::size_t>(groups) + 1;
    std::size_t start = 0;
    while (start <= subj.size()) {
      const int rc = pcre2_match(code, data, subj.size(), start, 0, md.get(), mctx.get());
      if (rc == PCRE2_ERROR_NOMATCH) break;
      // A match or depth limit leaves the rest of the subject unsearched: a failure,
      // not the end of the matches.
      if (rc < 0) return false;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
      for (std::size_t i = 0; i < pairs; ++i) {
        const bool set = i < static_cast<std::size_t>(rc);
        offsets.push_back(set ? ov[2 * i] : PCRE2_UNSET);
        offsets.push_back(set ? ov[2 * i + 1] : PCRE2_UNSET);
      }
      ++matches;
      if (!global) break;
      const PCRE2_SIZE matchStart = ov[0];
      const PCRE2_SIZE matchEnd = ov[1];
      if (matchEnd > matchStart) {
        start = matchEnd;
      } else {
        // An empty match moves on by one whole character, as lastIndex does.
        if (matchEnd >= subj.size()) break;
        start = nextCharacter(subj, matchEnd);
      }
    }
    return true;
  }
};

RegexMatcher::RegexMatcher() : state_(std::make_shared<State>()) {}
RegexMatcher::~RegexMatcher() = default;
// A copy holds its own subject and matches.
RegexMatcher::RegexMatcher(const RegexMatcher& other)
    : state_(std::make_shared<State>(*other.state_)) {}
RegexMatcher& RegexMatcher::operator=(const RegexMatcher& other) {
  if (this != &other) state_ = std::make_shared<State>(*other.state_);
  return *this;
}

namespace {

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// The pattern compiled in the program's dialect and JIT-compiled; null when rejected.
CodePtr compilePattern(const std::string& pattern, const RegexOptions& opts) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> cctx(
      pcre2_compile_context_create(nullptr));
  if (!cctx) return nullptr;
  pcre2_set_newline(cctx.get(), PCRE2_NEWLINE_LF);
  // Without PCRE2_UCP "\s", "\w", "\d" and "\b" stay ASCII. "$" without multiline
  // matches only at the very end, an unset group reference matches empty, "[]" and
  // "[^]" are allowed and "\u" escapes are read: all as in ECMAScript.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY |
                          PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ALT_BSUX;
  if (!opts.caseSensitive) options |= PCRE2_CASELESS;
  if (opts.multiline) options |= PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                             &errorCode, &errorOffset, cctx.get()));
  // The JIT keeps lazy and nested quantifiers over long subjects linear where the
  // interpreter is not; its failure (an unsupported platform) only costs speed.
  if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace

bool RegexMatcher::compile(std::string_view pattern, std::string_view subject,
                           RegexOptions options) {
  auto state = std::make_shared<State>();
  state_ = state;
  std::string pat =
      options.quoteEscape ? replaceAllExact(pattern, kQuoteMarker, "\"") : std::string(pattern);
  state->subject.assign(subject);
  state->global = options.global;
  const CodePtr code = compilePattern(pat, options);
  if (!code) return false;
  std::uint32_t captureCount = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captureCount);
  state->groups = static_cast<int>(captureCount);
  if (!state->collectMatches(code.get())) return false;
  state->pattern = std::move(pat);
  state->ok = true;
  return true;
}

std::string RegexMatcher::pattern() const { return state_->ok ? state_->pattern : std::string(); }

std::string RegexMatcher::replaceAll(std::string_view replacement) const {
  const State& s = *state_;
  if (!s.ok) return {};
  if (s.matches == 0) return s.subject;
  std::string out;
  out.reserve(s.subject.size());
  std::size_t copied = 0;
  for (int n = 1; n <= s.matches; ++n) {
    const std::size_t base = static_cast<std::size_t>(n - 1) * (s.groups + 1) * 2;
    const std::size_t mStart = s.offsets[base];
    const std::size_t mEnd = s.offsets[base + 1];
    out.append(s.subject, copied, mStart - copied);
    // ECMAScript substitution: $$, $&, $`, $', $n and $nn.
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c != '$' || i + 1 >= replacement.size()) {
        out.push_back(c);
        continue;
      }
      const char d = replacement[i + 1];
      if (d == '$') {
        out.push_back('$');
        ++i;
      } else if (d == '&') {
        out.append(s.subject, mStart, mEnd - mStart);
        ++i;
      } else if (d == '`') {
        out.append(s.subject, 0, mStart);
        ++i;
      } else if (d == '\'') {
        out.append(s.subject, mEnd, std::string::npos);
        ++i;
      } else if (d >= '0' && d <= '9') {
        int k = d - '0';
        std::size_t used = 1;
        if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
          const int two = k * 10 + (replacement[i + 2] - '0');
          if (two >= 1 && two <= s.groups) {
            k = two;
            used = 2;
          }
        }
        if (k >= 1 && k <= s.groups) {
          out.append(s.group(n, k));
          i += used;
        } else {
          out.push_back('$');
        }
      } else {
        out.push_back('$');
      }
    }
    copied = mEnd;
  }
  out.append(s.subject, copied, std::string::npos);
  return out;
}

int RegexMatcher::matchCount() const { return state_->ok ? state_->matches : 0; }

std::string RegexMatcher::matchText(int n) const { return std::string(state_->group(n, 0)); }

std::string RegexMatcher::subMatchText(int n, int k) const {
  if (k < 1) return {};
  return std::string(state_->group(n, k));
}

int RegexMatcher::subMatchCount() const {
  return state_->ok && state_->matches > 0 ? state_->groups : 0;
}

std::string collapseBlankLines(std::string_view text) {
  RegexMatcher m;
  if (!m.compile("\\n\\s*\\r", text)) return std::string(text);
  return m.replaceAll("");
}

}  // namespace quillary
