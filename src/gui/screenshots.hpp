#pragma once
// Saves a picture of every tab page of the window (for looking at the layout).
#include <QString>

namespace quillary::gui {

class MainWindow;

// Writes one PNG per page into `folder` ("1-采集数据-云端采集数据.png" ...) and
// returns how many were written.
int saveScreenshots(MainWindow& window, const QString& folder);

}  // namespace quillary::gui
