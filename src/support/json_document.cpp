#include "support/json_document.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <nlohmann/json.hpp>

#include "support/text_codec.hpp"

namespace quillary {
namespace {

using Json = nlohmann::ordered_json;

// Deeper documents are refused: every walk below is recursive.
constexpr int kMaxDepth = 512;
// Writing far past the end of an array would pad it with nulls; refuse absurd gaps.
constexpr std::size_t kMaxArrayGap = 65536;
// U+2400, how a backslash of a text stored by set is held in the document.
constexpr std::string_view kBackslashMarker = "\xE2\x90\x80";
// Separator used to join and split node values.
constexpr std::string_view kNodeSeparator = "[2020年7月20日20时0分0秒]";

// ---- paths -------------------------------------------------------------------

struct Step {
  bool isIndex = false;
  std::string name;
  std::size_t index = 0;
};

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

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
          if (path[i] == '\\' && i + 1 < n) ++i;
          step.name.push_back(path[i++]);
        }
        if (i >= n) return std::nullopt;
        ++i;  // closing quote
      } else {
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

// The value the first `count` steps address, or null when there is none.
template <typename J>
J* walk(J& root, const std::vector<Step>& steps, std::size_t count) {
  J* cur = &root;
  for (std::size_t s = 0; s < count; ++s) {
    const Step& step = steps[s];
    if (step.isIndex) {
      if (!cur->is_array() || step.index >= cur->size()) return nullptr;
      cur = &(*cur)[step.index];
    } else {
      if (!cur->is_object()) return nullptr;
      auto it = cur->find(step.name);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    }
  }
  return cur;
}

// ---- reading JSON text ---------------------------------------------------------

// Nesting depth of a JSON text, counted outside strings, without recursion.
bool tooDeep(std::string_view text) {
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
  const std::size_t pos = std::min(byte > 0 ? byte - 1 : 0, text.size());
  const std::size_t lineStart = pos == 0 ? 0 : text.rfind('\n', pos - 1);
  const std::size_t begin = lineStart == std::string_view::npos || pos == 0 ? 0 : lineStart + 1;
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  error->line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + begin, '\n'));
  error->column = 1 + static_cast<int>(pos - begin);
  error->sourceText = std::string(text.substr(begin, std::min<std::size_t>(end - begin, 1024)));
  if (!error->sourceText.empty() && error->sourceText.back() == '\r') error->sourceText.pop_back();
}

bool isHex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos), text.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

unsigned hex4(std::string_view text, std::size_t pos) {
  return static_cast<unsigned>(std::stoul(std::string(text.substr(pos, 4)), nullptr, 16));
}

// The text with every "\u" escape of an unpaired surrogate turned into "\uFFFD" (same
// length, so error positions stay true); nullopt when there is none. A single bad
// escape in a reply must not cost the whole document.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
  std::optional<std::string> out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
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
    if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' && isHex4(text, i + 8)) {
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
    i += 5;
  }
  return out;
}

// Read once: the text parsed as JSON.
std::optional<Json> readOnce(std::string_view text, JsonParseError* error = nullptr) {
  if (tooDeep(text)) {
    fillError(error, text, 1, 1, "nesting too deep");
    return std::nullopt;
  }
  try {
    if (const auto mended = withLoneSurrogatesReplaced(text)) return Json::parse(mended->begin(), mended->end());
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    const auto bracket = what.find("] ");
    fillError(error, text, e.byte, e.id, bracket == std::string::npos ? what : what.substr(bracket + 2));
  } catch (const std::exception& e) {
    fillError(error, text, 1, 1, e.what());
  } catch (...) {
    fillError(error, text, 1, 1, "invalid JSON");
  }
  return std::nullopt;
}

// The content of a string value read as JSON again: arrays and scalars are taken,
// an object text or non-JSON gives nothing.
std::optional<Json> readStringContent(const std::string& content) {
  auto inner = readOnce(content);
  if (!inner || inner->is_object()) return std::nullopt;
  return inner;
}

// Read twice: a string result is read again as above.
std::optional<Json> readTwice(std::string_view text) {
  auto value = readOnce(text);
  if (value && value->is_string()) return readStringContent(value->get_ref<const std::string&>());
  return value;
}

// ---- texts of values -----------------------------------------------------------

double toDouble(const Json& v) {
  if (v.is_number_integer() && v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return 0;
}

// One UTF-8 character; invalid bytes give U+FFFD and a length of 1.
std::size_t nextCodePoint(std::string_view s, std::size_t pos, std::uint32_t& cp) {
  std::int32_t decoded = 0;
  const std::size_t len = decodeUtf8(s, pos, decoded);
  cp = decoded < 0 ? 0xFFFD : static_cast<std::uint32_t>(decoded);
  return len;
}

// Valid UTF-8, invalid bytes replaced by U+FFFD, so that every string the document
// holds can be serialised.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      out.push_back(s[pos++]);
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = nextCodePoint(s, pos, cp);
    if (cp == 0xFFFD && len == 1) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(s.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string unmark(std::string text) { return replaceAll(std::move(text), kBackslashMarker, "\\"); }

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
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (needsUnicodeEscape(cp)) {
          out += "\\u";
          out.push_back(hex[(cp >> 12) & 0xF]);
          out.push_back(hex[(cp >> 8) & 0xF]);
          out.push_back(hex[(cp >> 4) & 0xF]);
          out.push_back(hex[cp & 0xF]);
        } else {
          out.append(s, pos, len);
        }
    }
    pos += len;
  }
  out.push_back('"');
}

void writeJson(const Json& v, std::string& out) {
  switch (v.type()) {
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
      out += std::isfinite(d) ? numberToText(d) : "null";
      break;
    }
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

std::string jsonText(const Json& v) { return unmark(markedJson(v)); }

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
    default:
      break;
  }
}

std::string valueText(const Json& v) {
  std::string out;
  appendValueText(v, out);
  return unmark(std::move(out));
}

std::vector<std::string> joinAndSplit(const std::vector<std::string>& texts, std::string_view sep) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += sep;
    joined += texts[i];
  }
  return splitText(joined, sep);
}

void collectNodes(const Json& v, bool recursive, std::vector<std::string>& out) {
  for (const auto& e : v) {
    if (e.is_string() || e.is_number() || e.is_boolean()) {
      out.push_back(valueText(e));
    } else if ((e.is_object() || e.is_array()) && recursive) {
      collectNodes(e, recursive, out);
    }
  }
}

// Merges src into dst member by member. A current member holding a number or null
// cannot take a merge: false, and the caller keeps the document unchanged.
bool mergeInto(Json& dst, const Json& src) {
  for (auto it = src.begin(); it != src.end(); ++it) {
    auto cur = dst.find(it.key());
    if (cur == dst.end()) {
      dst[it.key()] = it.value();
    } else if (cur->is_string() || cur->is_boolean()) {
      *cur = it.value();
    } else if (cur->is_object()) {
      if (it.value().is_object()) {
        if (!mergeInto(*cur, it.value())) return false;
      } else {
        *cur = it.value();
      }
    } else if (cur->is_array()) {
      if (it.value().is_array()) {
        for (const auto& e : it.value()) cur->push_back(e);
      } else {
        *cur = it.value();
      }
    } else {
      return false;
    }
  }
  return true;
}

int typeCode(const Json* v) {
  if (!v) return JsonNone;
  switch (v->type()) {
    case Json::value_t::null: return JsonNone;
    case Json::value_t::boolean: return JsonBoolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return JsonNumber;
    case Json::value_t::object: return JsonObject;
    case Json::value_t::array: return JsonArray;
    case Json::value_t::string: return JsonString;
    default: return JsonOther;
  }
}

std::optional<double> parseDecimal(std::string_view s) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  if (s.empty()) return 0.0;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; ECMAScript gives Infinity or 0.
    const auto e = s.find_first_of("eE");
    value = (e != std::string_view::npos && s.find('-', e) != std::string_view::npos)
                ? 0.0
                : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// The value append and setElement store: the text as a string, or with raw the value
// read once from it (nothing when that reading fails).
std::optional<Json> elementValue(std::string_view value, bool raw) {
  if (raw) return readOnce(value);
  return Json(validUtf8(value));
}

}  // namespace

// ---- Number-to-String ------------------------------------------------------------

std::string numberToText(double value) {
  if (std::isnan(value)) return "NaN";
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
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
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

// ---- the document ----------------------------------------------------------------

struct JsonDocument::Impl {
  Json root = Json::object();

  const Json* find(std::string_view path) const {
    const auto steps = parsePath(path);
    if (!steps) return nullptr;
    return walk(root, *steps, steps->size());
  }
  Json* find(std::string_view path) {
    const auto steps = parsePath(path);
    if (!steps) return nullptr;
    return walk(root, *steps, steps->size());
  }
  const Json* element(std::string_view path, int index) const {
    const Json* array = find(path);
    if (!array || !array->is_array() || index < 0 || static_cast<std::size_t>(index) >= array->size()) {
      return nullptr;
    }
    return &(*array)[static_cast<std::size_t>(index)];
  }

  // Stores value at the path. The parent must exist; an index past the end of an
  // array pads it with nulls, as an assignment in ECMAScript does.
  bool store(std::string_view path, Json value) {
    const auto steps = parsePath(path);
    if (!steps) return false;
    if (steps->empty()) {
      root = std::move(value);
      return true;
    }
    Json* parent = walk(root, *steps, steps->size() - 1);
    if (!parent) return false;
    const Step& last = steps->back();
    return storeIn(*parent, last, std::move(value));
  }

  static bool storeIn(Json& parent, const Step& step, Json value) {
    if (step.isIndex) {
      if (!parent.is_array()) return false;
      if (step.index < parent.size()) {
        parent[step.index] = std::move(value);
        return true;
      }
      if (step.index - parent.size() > kMaxArrayGap) return false;
      while (parent.size() < step.index) parent.push_back(nullptr);
      parent.push_back(std::move(value));
      return true;
    }
    if (!parent.is_object()) return false;
    parent[step.name] = std::move(value);
    return true;
  }
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
JsonDocument::JsonDocument(JsonDocument&& other) noexcept : impl_(std::move(other.impl_)) {
  other.impl_ = nullptr;
}
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  impl_.swap(other.impl_);
  return *this;
}

// Every operation below runs inside try/catch: allocation failures and anything the
// library may throw end as the operation's empty result.

bool JsonDocument::parse(std::string_view text, bool asLiteral, JsonParseError* error) {
  try {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->root = nullptr;
    if (error) *error = JsonParseError{};
    auto value = readOnce(text, error);
    if (!value) return false;
    if (!asLiteral && value->is_string()) {
      auto inner = readStringContent(value->get_ref<const std::string&>());
      if (!inner) return false;
      value = std::move(inner);
    }
    impl_->root = std::move(*value);
    return !impl_->root.is_null();
  } catch (...) {
    if (impl_) impl_->root = nullptr;
    return false;
  }
}

bool JsonDocument::reset() {
  try {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->root = Json::object();
  } catch (...) {
  }
  return true;
}

std::string JsonDocument::toJson() const {
  try {
    if (!impl_) return {};
    return jsonText(impl_->root);
  } catch (...) {
    return {};
  }
}

bool JsonDocument::set(std::string_view path, std::string_view value, bool asObject) {
  try {
    if (!impl_) return false;
    if (!asObject) {
      return impl_->store(path, Json(replaceAll(validUtf8(value), "\\", kBackslashMarker)));
    }
    if (value.empty()) value = "{}";
    Json* target = impl_->find(path);
    if (target && target->is_object()) {
      auto incoming = readOnce(value);
      if (!incoming || !incoming->is_object()) return false;
      // Merge into a copy so that a merge that fails half-way leaves nothing changed.
      Json merged = *target;
      if (!mergeInto(merged, *incoming)) return false;
      *target = std::move(merged);
      return true;
    }
    auto incoming = readTwice(value);
    if (!incoming) return false;
    return impl_->store(path, std::move(*incoming));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setRaw(std::string_view path, std::string_view json) {
  try {
    if (!impl_) return false;
    auto value = readTwice(json);
    if (!value) return false;
    return impl_->store(path, std::move(*value));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::exists(std::string_view path) const {
  try {
    if (!impl_) return false;
    const Json* v = impl_->find(path);
    return v && !v->is_null();
  } catch (...) {
    return false;
  }
}

int JsonDocument::typeOf(std::string_view path) const {
  try {
    if (!impl_) return JsonNone;
    return typeCode(impl_->find(path));
  } catch (...) {
    return JsonNone;
  }
}

std::string JsonDocument::getText(std::string_view path, bool asJson) const {
  try {
    if (!impl_) return {};
    const Json* v = impl_->find(path);
    if (!v || v->is_null()) return {};
    return asJson ? jsonText(*v) : valueText(*v);
  } catch (...) {
    return {};
  }
}

int JsonDocument::memberNames(std::string_view path, std::vector<std::string>& names) const {
  try {
    names.clear();
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    if (!v || !v->is_object()) return 0;
    std::vector<std::string> keys;
    for (auto it = v->begin(); it != v->end(); ++it) keys.push_back(it.key());
    names = joinAndSplit(keys, "\r\n");
    return static_cast<int>(names.size());
  } catch (...) {
    names.clear();
    return 0;
  }
}

int JsonDocument::count(std::string_view path) const {
  try {
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    return v && v->is_array() ? static_cast<int>(v->size()) : 0;
  } catch (...) {
    return 0;
  }
}

JsonDocument JsonDocument::getDocument(std::string_view path) const {
  JsonDocument doc;
  try {
    const Json* v = impl_ ? impl_->find(path) : nullptr;
    doc.parse(v ? jsonText(*v) : std::string());
  } catch (...) {
    doc.parse({});
  }
  return doc;
}

bool JsonDocument::append(std::string_view path, std::string_view value, bool raw, bool atFront) {
  try {
    if (!impl_) return false;
    std::optional<Json> item = elementValue(value, raw);
    if (!item) return false;
    Json* target = impl_->find(path);
    if (!target) {
      if (!impl_->store(path, Json::array())) return false;
      target = impl_->find(path);
      if (!target) return false;
    } else if (!target->is_array()) {
      *target = Json::array();
    }
    if (atFront) {
      target->insert(target->begin(), std::move(*item));
    } else {
      target->push_back(std::move(*item));
    }
    return true;
  } catch (...) {
    return false;
  }
}

JsonDocument JsonDocument::getElementDocument(std::string_view path, int index) const {
  JsonDocument doc;
  try {
    const Json* v = impl_ ? impl_->element(path, index) : nullptr;
    doc.parse(v ? jsonText(*v) : std::string());
  } catch (...) {
    doc.parse({});
  }
  return doc;
}

std::string JsonDocument::getElementText(std::string_view path, int index, bool asJson) const {
  try {
    if (!impl_) return {};
    const Json* v = impl_->element(path, index);
    if (!v) return {};
    if (asJson) return jsonText(*v);
    return v->is_string() ? unmark(v->get<std::string>()) : std::string();
  } catch (...) {
    return {};
  }
}

bool JsonDocument::setElement(std::string_view path, int index, std::string_view value, bool raw) {
  try {
    if (!impl_ || index < 0) return false;
    Json* array = impl_->find(path);
    if (!array || !array->is_array()) return false;
    std::optional<Json> item = elementValue(value, raw);
    if (!item) return false;
    Step step;
    step.isIndex = true;
    step.index = static_cast<std::size_t>(index);
    return Impl::storeIn(*array, step, std::move(*item));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::removeElement(std::string_view path, int index) {
  try {
    if (!impl_) return false;
    Json* array = impl_->find(path);
    if (!array || !array->is_array() || index < 0 || static_cast<std::size_t>(index) >= array->size()) {
      return false;
    }
    array->erase(static_cast<std::size_t>(index));
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::remove(std::string_view path) {
  try {
    if (!impl_) return false;
    const auto steps = parsePath(path);
    if (!steps || steps->empty()) return false;
    Json* parent = walk(impl_->root, *steps, steps->size() - 1);
    if (!parent) return false;
    const Step& last = steps->back();
    if (last.isIndex) {
      if (!parent->is_array() || last.index >= parent->size()) return false;
      parent->erase(last.index);
      return true;
    }
    if (!parent->is_object()) return false;
    return parent->erase(last.name) > 0;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setNumber(std::string_view path, double number) {
  try {
    if (!impl_) return false;
    return impl_->store(path, Json(number));
  } catch (...) {
    return false;
  }
}

double JsonDocument::getNumber(std::string_view path) const {
  try {
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    if (!v) return 0;
    if (v->is_number()) return toDouble(*v);
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_string()) return parseDecimal(v->get_ref<const std::string&>()).value_or(0.0);
    return 0;
  } catch (...) {
    return 0;
  }
}

std::string JsonDocument::getJson(std::string_view path) const {
  try {
    if (!impl_) return {};
    const Json* v = impl_->find(path);
    return v ? jsonText(*v) : std::string();
  } catch (...) {
    return {};
  }
}

int JsonDocument::nodeValues(std::string_view path, bool recursive,
                             std::vector<std::string>& values) const {
  try {
    values.clear();
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    if (!v || !(v->is_object() || v->is_array())) return 0;
    std::vector<std::string> texts;
    collectNodes(*v, recursive, texts);
    values = joinAndSplit(texts, kNodeSeparator);
    return static_cast<int>(values.size());
  } catch (...) {
    values.clear();
    return 0;
  }
}

}  // namespace quillary
