#include "support/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "support/json_document.hpp"

namespace quillary {
namespace json_detail {

double toDouble(const Json& v) {
  // Checked first because an unsigned value also reports itself as an integer; reading it as
  // uint64 keeps values above the signed range intact.
  if (v.is_number_integer() && v.is_number_unsigned())
    return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return 0;
}

std::optional<double> parseDecimal(std::string_view s) {
  auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  // Empty or all-blank text is 0, as in ECMAScript.
  if (s.empty()) return 0.0;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no '+'. The digit-or-dot check then
  // turns away a second sign, "inf" and "nan".
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be used up, so "12abc" is not a number.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; ECMAScript gives Infinity or 0.
    const auto e = s.find_first_of("eE");
    // Example: "1e400" gives Infinity and "1e-400" gives 0.
    value =
        (e != std::string_view::npos && s.find('-', e) != std::string_view::npos) ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace json_detail

std::string numberToText(double value) {
  if (std::isnan(value)) return "NaN";
  // Negative zero also compares equal to 0 and prints as "0".
  if (value == 0) return "0";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string out;
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  // Shortest round-trip digits, then laid out the way ECMA-262 lays them out.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // The exponent's '+' is skipped because from_chars rejects it for integers.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
  // n is the position of the decimal point. Example: 1.5 gives "1.5e+00", digits "15", k 2, n 1,
  // and the second branch writes "1.5". For 0.1, digits "1" and n 0 give "0.1". For 1e21, n 22
  // falls to the last branch and gives "1e+21".
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

}  // namespace quillary
