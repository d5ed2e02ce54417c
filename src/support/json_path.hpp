#pragma once
// Paths into a JSON value, written like a member access: "trans_result[0].dst",
// "['trans_result'][0].dst", "a.b[2]['odd name']". Part of JsonDocument.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::json_detail {

struct Step {
  bool isIndex = false;
  std::string name;
  std::size_t index = 0;
};

// The steps of a path; nullopt when it is not one.
std::optional<std::vector<Step>> parsePath(std::string_view path);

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

}  // namespace quillary::json_detail
