/*
 * Holds one JSON value behind Impl and reads or writes its parts by path. Each public method runs
 * inside guarded and checks impl_, then resolves the path with parsePath and walk. It then reads
 * the found value or writes through Impl::store and storeIn. Incoming texts are made valid UTF-8,
 * and values holding JSON text are read with readOnce or readTwice. Parts handed out as new
 * documents travel as JSON text through parse. A document emptied by move construction has no
 * Impl, so its reads give empty results and its writes fail until parse or reset creates one
 * again.
 */
#include "support/json_document.hpp"

#include <optional>
#include <utility>

#include "support/json_number.hpp"
#include "support/json_path.hpp"
#include "support/json_text.hpp"
#include "support/json_value.hpp"
#include "support/text_codec.hpp"

namespace quillary {

using namespace json_detail;

namespace {

// Writing far past the end of an array would pad it with nulls; refuse absurd gaps.
constexpr std::size_t kMaxArrayGap = 65536;
// Separator used to join and split node values.
constexpr std::string_view kNodeSeparator = "[2020年7月20日20时0分0秒]";

// Every operation runs through here: allocation failures and anything the JSON
// library may throw end as the operation's empty result.
template <typename R, typename F>
R guarded(R fallback, F&& operation) noexcept {
  // Every exception, allocation failures included, becomes the fallback; the function is noexcept,
  // so nothing reaches the caller.
  try {
    return std::forward<F>(operation)();
  } catch (...) {
    return fallback;
  }
}

// Joins the texts with sep and splits the result again with splitText, so the count a caller
// reports comes from the split pieces, not from the number of texts passed in.
std::vector<std::string> joinAndSplit(const std::vector<std::string>& texts, std::string_view sep) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += sep;
    joined += texts[i];
  }
  return splitText(joined, sep);
}

// Visits the elements of an array, or the member values of an object, in order. Nulls are never
// collected, and nested containers are entered only when recursive and dropped otherwise.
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
  // A member missing from dst is added, and a string or boolean member is replaced. An object
  // takes a nested merge when the incoming value is an object, and an array gets incoming array
  // elements appended. Example: dst {"a":[1],"s":"x"} with src {"a":[2],"s":3,"b":true} gives
  // {"a":[1,2],"s":3,"b":true}.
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
      // Reached for a number or null member; members handled earlier in the loop have already been
      // written into dst.
      return false;
    }
  }
  return true;
}

// Both a missing value and a null give JsonNone, all three number kinds give JsonNumber, and any
// kind not listed gives JsonOther.
int typeCode(const Json* v) {
  if (!v) return JsonNone;
  switch (v->type()) {
    case Json::value_t::null:
      return JsonNone;
    case Json::value_t::boolean:
      return JsonBoolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return JsonNumber;
    case Json::value_t::object:
      return JsonObject;
    case Json::value_t::array:
      return JsonArray;
    case Json::value_t::string:
      return JsonString;
    default:
      return JsonOther;
  }
}

// The value append and setElement store: the text as a string, or with raw the value
// read once from it (nothing when that reading fails).
std::optional<Json> elementValue(std::string_view value, bool raw) {
  if (raw) return readOnce(value);
  return Json(validUtf8(value));
}

}  // namespace

// The root starts as an empty object. find gives null for a path that parsePath rejects, and
// otherwise hands walk every step of the path.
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
  // Only an existing array and an index below its size give an element; a negative index is
  // rejected before the unsigned conversion.
  const Json* element(std::string_view path, int index) const {
    const Json* array = find(path);
    if (!array || !array->is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= array->size()) {
      return nullptr;
    }
    return &(*array)[static_cast<std::size_t>(index)];
  }

  // Stores value at the path. The parent must exist; an index past the end of an
  // array pads it with nulls, as an assignment in ECMAScript does.
  bool store(std::string_view path, Json value) {
    const auto steps = parsePath(path);
    if (!steps) return false;
    // An empty path addresses the root itself, which is replaced whatever its kind.
    if (steps->empty()) {
      root = std::move(value);
      return true;
    }
    // Only the parent is resolved; storeIn applies the last step so that a new member or element
    // can be created.
    Json* parent = walk(root, *steps, steps->size() - 1);
    if (!parent) return false;
    const Step& last = steps->back();
    return storeIn(*parent, last, std::move(value));
  }

  // An index step needs an array and a name step an object; no kind is converted. Example: with
  // size 3, index 5 pushes nulls at 3 and 4, then the value at 5; the gap index minus size may be
  // at most kMaxArrayGap.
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
JsonDocument::JsonDocument(const JsonDocument& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
// The source is left without an Impl, which is why every method checks impl_.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept : impl_(std::move(other.impl_)) {
  other.impl_ = nullptr;
}
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  // Swapping hands the source this document's previous contents instead of leaving it empty.
  impl_.swap(other.impl_);
  return *this;
}

bool JsonDocument::parse(std::string_view text, bool asLiteral, JsonParseError* error) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) impl_ = std::make_unique<Impl>();
    // The root is nulled and the error reset first, so any failure below leaves a null root and a
    // false result.
    impl_->root = nullptr;
    if (error) *error = JsonParseError{};
    auto value = readOnce(text, error);
    if (!value) return false;
    // Example: a JSON string literal whose content is [1,2] reads first as a string, and
    // readStringContent then makes the array [1,2] the root.
    if (!asLiteral && value->is_string()) {
      auto inner = readStringContent(value->get_ref<const std::string&>());
      if (!inner) return false;
      value = std::move(inner);
    }
    impl_->root = std::move(*value);
    // A text that reads as null also counts as a failure.
    return !impl_->root.is_null();
  });
}

bool JsonDocument::reset() {
  return guarded<bool>(true, [&]() -> bool {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->root = Json::object();
    return true;
  });
}

std::string JsonDocument::toJson() const {
  return guarded<std::string>(std::string(), [&]() -> std::string {
    if (!impl_) return {};
    return jsonText(impl_->root);
  });
}

bool JsonDocument::set(std::string_view path, std::string_view value, bool asObject) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    if (!asObject) {
      // Backslashes are swapped for kBackslashMarker before storing; getElementText passes strings
      // through unmark on the way out.
      return impl_->store(path, Json(replaceAllExact(validUtf8(value), "\\", kBackslashMarker)));
    }
    if (value.empty()) value = "{}";
    Json* target = impl_->find(path);
    // Merging happens only when both sides are objects; an incoming non-object here is a failure,
    // not a replacement.
    if (target && target->is_object()) {
      auto incoming = readOnce(value);
      if (!incoming || !incoming->is_object()) return false;
      // Merge into a copy so that a merge that fails half-way leaves nothing changed.
      Json merged = *target;
      if (!mergeInto(merged, *incoming)) return false;
      *target = std::move(merged);
      return true;
    }
    // With no object at the path, the incoming value replaces whatever is there, and store needs
    // the parent to exist.
    auto incoming = readTwice(value);
    if (!incoming) return false;
    return impl_->store(path, std::move(*incoming));
  });
}

bool JsonDocument::setRaw(std::string_view path, std::string_view json) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    auto value = readTwice(json);
    if (!value) return false;
    return impl_->store(path, std::move(*value));
  });
}

bool JsonDocument::exists(std::string_view path) const {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    const Json* v = impl_->find(path);
    // A member holding null counts as absent.
    return v && !v->is_null();
  });
}

int JsonDocument::typeOf(std::string_view path) const {
  return guarded<int>(JsonNone, [&]() -> int {
    if (!impl_) return JsonNone;
    return typeCode(impl_->find(path));
  });
}

std::string JsonDocument::getText(std::string_view path, bool asJson) const {
  return guarded<std::string>(std::string(), [&]() -> std::string {
    if (!impl_) return {};
    const Json* v = impl_->find(path);
    // Null and missing both read as empty text; asJson chooses JSON text over valueText's plain
    // form.
    if (!v || v->is_null()) return {};
    return asJson ? jsonText(*v) : valueText(*v);
  });
}

int JsonDocument::memberNames(std::string_view path, std::vector<std::string>& names) const {
  return guarded<int>(0, [&]() -> int {
    // The output is cleared first, so every failure returns an empty list with 0.
    names.clear();
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    if (!v || !v->is_object()) return 0;
    std::vector<std::string> keys;
    for (auto it = v->begin(); it != v->end(); ++it) keys.push_back(it.key());
    names = joinAndSplit(keys, "\r\n");
    return static_cast<int>(names.size());
  });
}

int JsonDocument::count(std::string_view path) const {
  return guarded<int>(0, [&]() -> int {
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    return v && v->is_array() ? static_cast<int>(v->size()) : 0;
  });
}

JsonDocument JsonDocument::getDocument(std::string_view path) const {
  JsonDocument doc;
  // The part leaves as JSON text and is parsed into the new document, so the two share nothing.
  // Because parse runs without asLiteral, a string part that holds JSON comes back as that JSON.
  doc.parse(guarded<std::string>(std::string(), [&]() -> std::string {
    const Json* v = impl_ ? impl_->find(path) : nullptr;
    return v ? jsonText(*v) : std::string();
  }));
  return doc;
}

bool JsonDocument::append(std::string_view path, std::string_view value, bool raw, bool atFront) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    // The item is built before the document is touched, so an unreadable raw value changes
    // nothing.
    std::optional<Json> item = elementValue(value, raw);
    if (!item) return false;
    Json* target = impl_->find(path);
    if (!target) {
      // A missing target is created as an empty array, which needs its parent to exist. It is
      // looked up again because store moved the new array into place. An existing non-array target
      // is discarded.
      if (!impl_->store(path, Json::array())) return false;
      target = impl_->find(path);
      if (!target) return false;
    } else if (!target->is_array()) {
      *target = Json::array();
    }
    // Inserting at the front moves every existing element up one place.
    if (atFront) {
      target->insert(target->begin(), std::move(*item));
    } else {
      target->push_back(std::move(*item));
    }
    return true;
  });
}

JsonDocument JsonDocument::getElementDocument(std::string_view path, int index) const {
  JsonDocument doc;
  // The same round trip through JSON text as getDocument; an out-of-range index yields empty text.
  doc.parse(guarded<std::string>(std::string(), [&]() -> std::string {
    const Json* v = impl_ ? impl_->element(path, index) : nullptr;
    return v ? jsonText(*v) : std::string();
  }));
  return doc;
}

std::string JsonDocument::getElementText(std::string_view path, int index, bool asJson) const {
  return guarded<std::string>(std::string(), [&]() -> std::string {
    if (!impl_) return {};
    const Json* v = impl_->element(path, index);
    if (!v) return {};
    if (asJson) return jsonText(*v);
    // Without asJson only string elements give text; a number or boolean element reads as empty,
    // unlike getText.
    return v->is_string() ? unmark(v->get_ref<const std::string&>()) : std::string();
  });
}

bool JsonDocument::setElement(std::string_view path, int index, std::string_view value, bool raw) {
  return guarded<bool>(false, [&]() -> bool {
    // A negative index is rejected before the unsigned conversion. The array must already exist,
    // unlike for append.
    if (!impl_ || index < 0) return false;
    Json* array = impl_->find(path);
    if (!array || !array->is_array()) return false;
    std::optional<Json> item = elementValue(value, raw);
    if (!item) return false;
    Step step;
    step.isIndex = true;
    step.index = static_cast<std::size_t>(index);
    // storeIn pads with nulls past the end, just as a path write does.
    return Impl::storeIn(*array, step, std::move(*item));
  });
}

bool JsonDocument::removeElement(std::string_view path, int index) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    Json* array = impl_->find(path);
    if (!array || !array->is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= array->size()) {
      return false;
    }
    // Later elements move down one place, so their indexes change.
    array->erase(static_cast<std::size_t>(index));
    return true;
  });
}

bool JsonDocument::remove(std::string_view path) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    const auto steps = parsePath(path);
    // An empty path would mean the root, which cannot be removed.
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
    // erase reports how many members went, so a missing name gives false.
    return parent->erase(last.name) > 0;
  });
}

bool JsonDocument::setNumber(std::string_view path, double number) {
  return guarded<bool>(false, [&]() -> bool {
    if (!impl_) return false;
    // Stored as a floating-point JSON number, even when the value is whole.
    return impl_->store(path, Json(number));
  });
}

double JsonDocument::getNumber(std::string_view path) const {
  return guarded<double>(0, [&]() -> double {
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    if (!v) return 0;
    if (v->is_number()) return toDouble(*v);
    // Booleans give 1 or 0. A string goes through parseDecimal, so " 12 " gives 12 and "12px"
    // gives 0. Null, objects and arrays give 0.
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_string()) return parseDecimal(v->get_ref<const std::string&>()).value_or(0.0);
    return 0;
  });
}

std::string JsonDocument::getJson(std::string_view path) const {
  return guarded<std::string>(std::string(), [&]() -> std::string {
    if (!impl_) return {};
    const Json* v = impl_->find(path);
    // Unlike getText, a null value is not turned away here and goes to jsonText like any other.
    return v ? jsonText(*v) : std::string();
  });
}

int JsonDocument::nodeValues(std::string_view path, bool recursive,
                             std::vector<std::string>& values) const {
  return guarded<int>(0, [&]() -> int {
    values.clear();
    if (!impl_) return 0;
    const Json* v = impl_->find(path);
    // Only an object or array has nodes; for an object the member values are taken and the names
    // dropped.
    if (!v || !(v->is_object() || v->is_array())) return 0;
    std::vector<std::string> texts;
    collectNodes(*v, recursive, texts);
    values = joinAndSplit(texts, kNodeSeparator);
    return static_cast<int>(values.size());
  });
}

}  // namespace quillary
