/*
 * Answers and records whether this user accepted the disclaimer, using only whether the marker
 * file in the Documents folder exists.
 */
#include "platform/disclaimer.hpp"

#include <string>
#include <system_error>

#include "platform/system_paths.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

std::filesystem::path disclaimerMarkerPath() { return documentsFolder() / kDisclaimerMarkerName; }

bool disclaimerAccepted() {
  std::error_code ec;
  return std::filesystem::exists(disclaimerMarkerPath(), ec);
}

Status recordDisclaimerAccepted() {
  const auto marker = disclaimerMarkerPath();
  // The marker's folder may be missing, so it is created before the atomic write.
  if (Status folder = createFolderPath(marker.parent_path()); !folder) return folder;
  std::string content = "用户已同意Quillary软件作者的软件使用协议。\r\n\r\n";
  content += kDisclaimerText;
  return atomicWrite(marker, toGbk(content));
}

}  // namespace quillary
