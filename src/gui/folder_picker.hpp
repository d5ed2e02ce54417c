#pragma once
// The standard folder-browsing dialog: folders only, no owner window.
#include <string>
#include <string_view>

namespace quillary::gui {

// Shows the dialog with `title` ("请选择一个文件夹" when empty) and `initialFolder`
// selected when given. Returns the chosen folder as UTF-8, or empty on cancel.
std::string pickFolder(std::string_view title, std::string_view initialFolder);

}  // namespace quillary::gui
