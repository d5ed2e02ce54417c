#include "core/controls.hpp"

#include <algorithm>
#include <array>

namespace quillary {
namespace {
// TODO(shell): the full table.
constexpr std::array<ControlSpec, 2> kControls{{
    {ctl::LogBox, ControlKind::EditBox, "日志", "", "", "", false, "", true},
    {ctl::ShowLog, ControlKind::CheckBox, "日志", "", "显示日志"},
}};
}  // namespace

std::span<const ControlSpec> controlTable() { return kControls; }

const ControlSpec* findControl(ControlId name) {
  auto table = controlTable();
  auto it = std::find_if(table.begin(), table.end(), [&](const ControlSpec& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace quillary
