#pragma once
// Numbers as JSON text holds them and as ECMAScript reads and writes them. Part of
// JsonDocument (numberToText itself is declared with the document).
#include <optional>
#include <string_view>

#include "support/json_value.hpp"

namespace quillary::json_detail {

// Any JSON number as a double; 0 for anything that is not a number.
double toDouble(const Json& v);

// A decimal number with optional sign and surrounding white space, as ECMAScript's
// Number() reads one; empty text is 0; nullopt when the text is not a number.
std::optional<double> parseDecimal(std::string_view s);

}  // namespace quillary::json_detail
