#pragma once
// Older builds stored joke texts scrambled, as "<stem>.tx" files in the run
// directory's "gif" folder: the GBK bytes XORed with a mask, written as hexadecimal
// digits, followed by a 9-digit tag. The conversion turns each into "<stem>.txt".
#include <string>
#include <string_view>

#include "core/job_context.hpp"

namespace quillary {

// Constants of the stored format, shared by writer and reader.
inline constexpr unsigned char kLegacyMask = 0x5A;
inline constexpr std::string_view kLegacyMarker = "QuillaryText";  // 12 ASCII characters

// The 9-character tag: md5Hex(marker) digits 3 to 11, upper-cased.
std::string legacyTag();
// Whether the content ends with the tag (files without it hold nothing we can read).
bool legacyTagMatches(std::string_view content);
// The plain GBK bytes of a scrambled item's content; empty when the tag does not
// match. Ends at the first zero byte.
std::string unscrambleLegacyText(std::string_view content);
// The scrambled form of GBK bytes (hex digits + tag), as an older build wrote it.
std::string scrambleLegacyText(std::string_view gbkBytes);

// Converts every "*.tx" of runDir/"gif" (the generation run calls this first).
// Failures (a file that could not be written, an old file that could not be
// removed) are logged one by one and summed up on the hint label and in the result.
Status convertLegacyItems(JobContext& ctx);
// The "按钮14" job: the same conversion started from its button.
void runLegacyConversion(JobContext& ctx);

}  // namespace quillary
