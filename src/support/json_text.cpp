/*
 * Turns JSON text into values and values back into text. Reading first refuses over-deep nesting,
 * then rewrites lone surrogate escapes as U+FFFD without changing the length, then parses, turning
 * a failure into a JsonParseError with line, column and that line's text. Writing goes through
 * writeJson and writeString, which do their own escaping, or appendValueText for String()-style
 * text. Both leave the backslash marker in place, and jsonText and valueText undo it last with
 * unmark.
 */
#include "support/json_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "support/json_number.hpp"
#include "support/text_codec.hpp"

namespace quillary::json_detail {
namespace {

// Deeper documents are refused: every walk of a value is recursive.
constexpr int kMaxDepth = 512;

// Nesting depth of a JSON text, counted outside strings, without recursion.
bool tooDeep(std::string_view text) {
  // Depth is counted on raw characters, so brackets inside strings must be skipped; the character
  // after a backslash is jumped over so that an escaped quote does not end the string.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Only opening brackets are tested: the first one past 512 levels decides, before any
      // recursive parse starts.
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

void fillError(JsonParseError* error, std::string_view text, std::size_t byte, int number,
               std::string description) {
  if (!error) return;
  *error = JsonParseError{};
  error->number = number;
  error->source = "JSON";
  error->description = std::move(description);
  // byte counts from 1, so byte 4 is index 3. For the text {, newline, space, x, } and byte 4: the
  // previous newline is at index 1, so the line begins at index 2, line is 2 and column is 1 + 3 -
  // 2 = 2.
  const std::size_t pos = std::min(byte > 0 ? byte - 1 : 0, text.size());
  const std::size_t lineStart = pos == 0 ? 0 : text.rfind('\n', pos - 1);
  const std::size_t begin = lineStart == std::string_view::npos || pos == 0 ? 0 : lineStart + 1;
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  error->line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + begin, '\n'));
  error->column = 1 + static_cast<int>(pos - begin);
  // At most 1,024 bytes of the line are kept, and the CR of a CR LF line end is dropped.
  error->sourceText = std::string(text.substr(begin, std::min<std::size_t>(end - begin, 1024)));
  if (!error->sourceText.empty() && error->sourceText.back() == '\r') error->sourceText.pop_back();
}

bool isHex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos),
                     text.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Only called after isHex4 accepted the four characters, so stoul has valid hex digits here.
unsigned hex4(std::string_view text, std::size_t pos) {
  return static_cast<unsigned>(std::stoul(std::string(text.substr(pos, 4)), nullptr, 16));
}

// The text with every "\u" escape of an unpaired surrogate turned into "\uFFFD" (same
// length, so error positions stay true); nullopt when there is none. A single bad
// escape in a reply must not cost the whole document.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
  // The copy is made only at the first replacement, so a text with no lone surrogate is not
  // copied.
  std::optional<std::string> out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Escaped quotes never reach here: the escape branch below skips the character after each
      // backslash.
      inString = !inString;
      continue;
    }
    if (!inString || c != '\\') continue;
    if (i + 1 >= text.size() || text[i + 1] != 'u' || !isHex4(text, i + 2)) {
      ++i;  // another escape: skip its character
      continue;
    }
    const unsigned unit = hex4(text, i + 2);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        isHex4(text, i + 8)) {
      const unsigned next = hex4(text, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;  // a proper pair
        continue;
      }
    }
    if (high || low) {
      if (!out) out.emplace(text);
      out->replace(i + 2, 4, "FFFD");
    }
    // Skips the rest of the six-character escape, together with the loop's increment.
    i += 5;
  }
  return out;
}

// One UTF-8 character; invalid bytes give U+FFFD and a length of 1.
std::size_t nextCodePoint(std::string_view s, std::size_t pos, std::uint32_t& cp) {
  std::int32_t decoded = 0;
  const std::size_t len = decodeUtf8(s, pos, decoded);
  // A negative result marks an invalid sequence; the returned length still moves the caller on.
  cp = decoded < 0 ? 0xFFFD : static_cast<std::uint32_t>(decoded);
  return len;
}

// Every listed code point is at most U+FFFF, so four hex digits always hold it.
bool needsUnicodeEscape(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
         c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

void writeString(const std::string& s, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::uint32_t cp = 0;
    const std::size_t len = nextCodePoint(s, pos, cp);
    switch (cp) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (needsUnicodeEscape(cp)) {
          out += "\\u";
          out.push_back(hex[(cp >> 12) & 0xF]);
          out.push_back(hex[(cp >> 8) & 0xF]);
          out.push_back(hex[(cp >> 4) & 0xF]);
          out.push_back(hex[cp & 0xF]);
        } else {
          // Any other character, multi-byte ones included, is copied as its original bytes.
          out.append(s, pos, len);
        }
    }
    pos += len;
  }
  out.push_back('"');
}

void writeJson(const Json& v, std::string& out) {
  switch (v.type()) {
    // Members come out in stored order, because Json keeps insertion order.
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        writeString(it.key(), out);
        out.push_back(':');
        writeJson(it.value(), out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        writeJson(e, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      writeString(v.get_ref<const std::string&>(), out);
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double d = toDouble(v);
      // JSON has no infinity or NaN, so such a number is written as null.
      out += std::isfinite(d) ? numberToText(d) : "null";
      break;
    }
    // Null and any other kind are written as null.
    default:
      out += "null";
  }
}

// JSON text with the backslash marker still in place (for copying between documents).
std::string markedJson(const Json& v) {
  std::string out;
  writeJson(v, out);
  return out;
}

// Text of a value as ECMAScript's String() gives it, marker not yet undone.
void appendValueText(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::string:
      out += v.get_ref<const std::string&>();
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += numberToText(toDouble(v));
      break;
    // Elements are joined by commas and nested arrays flatten: [1,[2,"a"]] gives 1,2,a.
    case Json::value_t::array: {
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        appendValueText(e, out);
      }
      break;
    }
    case Json::value_t::object:
      out += "[object Object]";
      break;
    // Null adds nothing.
    default:
      break;
  }
}

}  // namespace

std::optional<Json> readOnce(std::string_view text, JsonParseError* error) {
  // Checked before parsing because both the parse and later walks of the value recurse.
  if (tooDeep(text)) {
    fillError(error, text, 1, 1, "nesting too deep");
    return std::nullopt;
  }
  try {
    // The mended text has the same length, so the error byte still matches the original text.
    if (const auto mended = withLoneSurrogatesReplaced(text))
      return Json::parse(mended->begin(), mended->end());
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // The message starts with a bracketed exception name; only the text after it is kept.
    const auto bracket = what.find("] ");
    fillError(error, text, e.byte, e.id,
              bracket == std::string::npos ? what : what.substr(bracket + 2));
  } catch (const std::exception& e) {
    fillError(error, text, 1, 1, e.what());
  } catch (...) {
    fillError(error, text, 1, 1, "invalid JSON");
  }
  return std::nullopt;
}

std::optional<Json> readStringContent(const std::string& content) {
  auto inner = readOnce(content);
  // An object inside a string is refused, so only arrays and scalars are taken through a string.
  if (!inner || inner->is_object()) return std::nullopt;
  return inner;
}

std::optional<Json> readTwice(std::string_view text) {
  auto value = readOnce(text);
  // The text "[1,2]" with its quotes reads as the string [1,2], which is read again as an array.
  if (value && value->is_string()) return readStringContent(value->get_ref<const std::string&>());
  return value;
}

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    // ASCII bytes are copied without decoding.
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      out.push_back(s[pos++]);
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = nextCodePoint(s, pos, cp);
    // Only an invalid byte gives U+FFFD with length 1; a real U+FFFD is three bytes and is copied
    // as it is.
    if (cp == 0xFFFD && len == 1) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(s.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

std::string unmark(std::string_view text) { return replaceAllExact(text, kBackslashMarker, "\\"); }

// writeString leaves the marker unescaped, so each marker becomes a single backslash only after
// all escaping is done.
std::string jsonText(const Json& v) { return unmark(markedJson(v)); }

std::string valueText(const Json& v) {
  std::string out;
  appendValueText(v, out);
  return unmark(out);
}

}  // namespace quillary::json_detail
