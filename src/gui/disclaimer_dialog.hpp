#pragma once
// The first-start disclaimer, before any window.

namespace quillary::gui {

// Shows the disclaimer with OK ("确定") and Cancel ("取消") unless this user agreed
// before; OK records the agreement. False when the user cancels: the program ends.
bool passDisclaimer();

}  // namespace quillary::gui
