#pragma once
// The material library: a plain folder of items, one file each. A joke text is a
// file key + ".txt" holding the GBK text; a picture is its bytes, unchanged,
// optionally followed by a trailer:
//   "morvandels" caption(GBK) "morvandelend" link "morvandelurl"
// An item's name stem is the MD5 of the bytes it came from, so a writer that finds
// the file already present knows the item. Nothing here throws; a missing or
// unreadable file reads as empty. Texts in the interface are UTF-8.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/text_codec.hpp"

namespace quillary {

// Markers of the picture trailer.
inline constexpr std::string_view kCaptionStartMarker = "morvandels";
inline constexpr std::string_view kCaptionEndMarker = "morvandelend";
inline constexpr std::string_view kLinkEndMarker = "morvandelurl";

// Listing patterns in use.
inline constexpr std::string_view kTextItemPattern = "*.txt";
inline constexpr std::string_view kPicturePatterns = "*.gif|*.jpg|*.png|*.jpeg";
inline constexpr std::string_view kImportSourcePattern = "*.*g";
inline constexpr std::string_view kScreenedPicturePattern = "*.*g*";
inline constexpr std::string_view kLegacyTextPattern = "*.tx";

// 32 lower-case hexadecimal digits: the MD5 of the bytes.
using ItemKey = std::string;
ItemKey itemKey(std::string_view bytes);

// Files directly in the folder matching any of the "|"-separated wildcard
// patterns, in file-system order.
std::vector<std::filesystem::path> listItems(const std::filesystem::path& folder,
                                             std::string_view patterns);

// Stores the text as folder/key(GBK bytes)+".txt". Fails when that item already
// existed or the write failed.
Status writeTextItem(const std::filesystem::path& folder, std::string_view utf8Text);
// A joke text as an item of the folder: its GBK bytes, and the file named by their key.
struct TextItem {
  std::filesystem::path path;
  std::string bytes;
};
TextItem textItem(const std::filesystem::path& folder, std::string_view utf8Text);
// The picture bytes followed by the trailer; replaces any file at the path.
Status writePictureItem(const std::filesystem::path& path, std::string_view pictureBytes,
                        std::string_view caption, std::string_view link);
// The bytes of a picture with its trailer (what writePictureItem writes).
std::string pictureItemBytes(std::string_view pictureBytes, std::string_view caption,
                             std::string_view link);
// Same, with the link's bytes stored as they are (a link as a picture host returned it).
std::string pictureItemWithLinkBytes(std::string_view pictureBytes, std::string_view caption,
                                     std::string_view gbkLink);

// The file's bytes taken as GBK, as UTF-8.
std::string readText(const std::filesystem::path& path);

// The bytes between the first start marker and the first end marker after it;
// empty when either is missing.
std::string extractBetweenMarkers(std::string_view data, std::string_view start,
                                  std::string_view end);
// Raw GBK bytes of the caption / link, without decoding and without copying more
// than the result.
std::string_view captionBytes(std::string_view fileBytes);
std::string_view linkBytes(std::string_view fileBytes);
// Caption and link of a picture file's bytes, as UTF-8; empty when absent.
std::string readCaption(std::string_view fileBytes);
std::string readLink(std::string_view fileBytes);

// The file name without folder and extension (the text before its last dot; a name
// that is only an extension gives an empty caption). A name that is not UTF-8 is
// read as GB18030, as pictures named on Chinese Windows are; `lossless` tells
// whether every byte of it could be read.
DecodedText fileNameCaption(const std::filesystem::path& path);
std::string captionFromFileName(const std::filesystem::path& path);
// Deletes the file; a file that is already gone counts as deleted.
Status deleteItem(const std::filesystem::path& path);

// The extension a collected picture is stored under: the URL's text from its last
// dot, dot included, when no "/", "\" or " " follows that dot; ".gif" otherwise.
std::string pictureExtensionFromUrl(std::string_view url);

}  // namespace quillary
