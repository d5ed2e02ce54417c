#pragma once
// The JSON value type behind JsonDocument: member order kept as written.
#include <nlohmann/json.hpp>

namespace quillary::json_detail {
using Json = nlohmann::ordered_json;
}  // namespace quillary::json_detail
