#include "generate/setting_values.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quillary {

namespace {
// Where the number starts: after leading blanks and a plus sign.
std::string_view numberStart(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
    text.remove_prefix(1);
  }
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}
}  // namespace

long long parseInteger(std::string_view text) {
  const std::string s(text);
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : v;
}

bool integerInRange(std::string_view text) {
  const std::string s(text);
  errno = 0;
  std::strtoll(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// The decimal point is always ".", whatever locale the process runs in.
double parseReal(std::string_view text) {
  const std::string_view number = numberStart(text);
  double v = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), v);
  (void)end;
  return error == std::errc() && std::isfinite(v) ? v : 0.0;
}

}  // namespace quillary
