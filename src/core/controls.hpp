#pragma once
// The one table of every control of the main window: name, kind, page and group,
// caption, default. The window builds itself from it, the settings store walks it,
// MemoryForm starts from its defaults. Code names a control through a constant of
// namespace ctl, never through a scattered string literal.
#include <span>
#include <string_view>

namespace quillary {

using ControlId = std::string_view;  // the control's name, e.g. "编辑框_文章数量"

enum class ControlKind { EditBox, RadioButton, CheckBox, Button, Label, Hyperlink };

struct ControlSpec {
  ControlId name;
  ControlKind kind;
  std::string_view page;          // tab page caption, e.g. "采集"
  std::string_view group;         // group box caption, empty when none
  std::string_view caption;       // caption or label text (buttons, check boxes, labels)
  std::string_view defaultText;   // default text of an edit box (UTF-8, line breaks as "\r\n")
  bool defaultChecked = false;    // check boxes and radio buttons
  std::string_view radioGroup;    // radio buttons: the group they belong to
  bool multiLine = false;
  bool password = false;
  bool numeric = false;           // centred numeric box
};

std::span<const ControlSpec> controlTable();
const ControlSpec* findControl(ControlId name);

namespace ctl {
// Filled from the window's control table; one constant per control.
inline constexpr ControlId LogBox = "编辑框_日志";
inline constexpr ControlId ShowLog = "选择框1";
}  // namespace ctl

}  // namespace quillary
