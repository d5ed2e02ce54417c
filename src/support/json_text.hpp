#pragma once
// Reading JSON text into values and writing values back as JSON text or as the
// text ECMAScript's String() gives. Part of JsonDocument.
#include <optional>
#include <string>
#include <string_view>

#include "support/json_document.hpp"
#include "support/json_value.hpp"

namespace quillary::json_detail {

// U+2400, how a backslash of a text stored by set is held in the document.
inline constexpr std::string_view kBackslashMarker = "\xE2\x90\x80";

// Read once: the text parsed as JSON; a parse error fills `error` when given.
std::optional<Json> readOnce(std::string_view text, JsonParseError* error = nullptr);
// The content of a string value read as JSON again: arrays and scalars are taken,
// an object text or non-JSON gives nothing.
std::optional<Json> readStringContent(const std::string& content);
// Read twice: a string result is read again as above.
std::optional<Json> readTwice(std::string_view text);

// Valid UTF-8, invalid bytes replaced by U+FFFD, so that every string the document
// holds can be serialised.
std::string validUtf8(std::string_view s);
// The backslash marker turned back into backslashes.
std::string unmark(std::string_view text);
// JSON text of the value.
std::string jsonText(const Json& v);
// Text of the value as ECMAScript's String() gives it.
std::string valueText(const Json& v);

}  // namespace quillary::json_detail
