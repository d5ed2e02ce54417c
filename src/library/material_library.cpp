/*
 * Builds and reads library item files. Text items are named by the MD5 of their GBK bytes and are
 * written only when that name is free. Picture items are the picture bytes followed by a caption
 * and a link between markers, and the readers find both again by searching for the same markers.
 */
#include "library/material_library.hpp"

#include <cerrno>
#include <system_error>

#include "library/byte_search.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

ItemKey itemKey(std::string_view bytes) { return md5Hex(bytes); }

std::vector<std::filesystem::path> listItems(const std::filesystem::path& folder,
                                             std::string_view patterns) {
  return listFiles(folder, patterns);
}

TextItem textItem(const std::filesystem::path& folder, std::string_view utf8Text) {
  // The key comes from the GBK bytes, not the UTF-8 input, so textFingerprint, which keys the
  // stored bytes, gets the same key as the file stem.
  std::string gbk = toGbk(utf8Text);
  std::filesystem::path path = folder / (itemKey(gbk) + ".txt");
  return {std::move(path), std::move(gbk)};
}

Status writeTextItem(const std::filesystem::path& folder, std::string_view utf8Text) {
  const TextItem item = textItem(folder, utf8Text);
  std::error_code ec;
  // An existing file already holds these exact bytes, so it is reported as EEXIST instead of being
  // rewritten. A failed check reports its own error rather than counting as absent.
  if (std::filesystem::exists(item.path, ec))
    return Status::systemFailure(pathToUtf8(item.path), EEXIST);
  if (ec) return Status::systemFailure(pathToUtf8(item.path), ec.value());
  return atomicWrite(item.path, item.bytes);
}

std::string pictureItemBytes(std::string_view pictureBytes, std::string_view caption,
                             std::string_view link) {
  return pictureItemWithLinkBytes(pictureBytes, caption, toGbk(link));
}

std::string pictureItemWithLinkBytes(std::string_view pictureBytes, std::string_view caption,
                                     std::string_view gbkLink) {
  const std::string gbkCaption = toGbk(caption);
  std::string out;
  out.reserve(pictureBytes.size() + kCaptionStartMarker.size() + gbkCaption.size() +
              kCaptionEndMarker.size() + gbkLink.size() + kLinkEndMarker.size());
  out.append(pictureBytes);
  out.append(kCaptionStartMarker);
  out.append(gbkCaption);
  out.append(kCaptionEndMarker);
  out.append(gbkLink);
  out.append(kLinkEndMarker);
  return out;
}

Status writePictureItem(const std::filesystem::path& path, std::string_view pictureBytes,
                        std::string_view caption, std::string_view link) {
  return atomicWrite(path, pictureItemBytes(pictureBytes, caption, link));
}

std::string readText(const std::filesystem::path& path) { return fromGbk(readFileBytes(path)); }

namespace {
// The end marker is searched for only after the whole start marker, so the two cannot share bytes.
// The result is a view into data and is valid only as long as data is.
std::string_view betweenMarkers(std::string_view data, std::string_view start,
                                std::string_view end) {
  const std::size_t s = findBytes(data, start);
  if (s == std::string_view::npos) return {};
  const std::size_t from = s + start.size();
  const std::size_t e = findBytes(data, end, from);
  if (e == std::string_view::npos) return {};
  return data.substr(from, e - from);
}
}  // namespace

std::string extractBetweenMarkers(std::string_view data, std::string_view start,
                                  std::string_view end) {
  return std::string(betweenMarkers(data, start, end));
}

std::string_view captionBytes(std::string_view fileBytes) {
  return betweenMarkers(fileBytes, kCaptionStartMarker, kCaptionEndMarker);
}

// The link starts right after the caption end marker, so a link is still found when the caption
// start marker is missing.
std::string_view linkBytes(std::string_view fileBytes) {
  return betweenMarkers(fileBytes, kCaptionEndMarker, kLinkEndMarker);
}

std::string readCaption(std::string_view fileBytes) { return fromGbk(captionBytes(fileBytes)); }
std::string readLink(std::string_view fileBytes) { return fromGbk(linkBytes(fileBytes)); }

DecodedText fileNameCaption(const std::filesystem::path& path) {
  const std::string name = pathToUtf8(path.filename());
  // For example, "a.b.jpg" gives "a.b". "readme" has no dot, rfind returns npos, and the whole
  // name is kept.
  return decodeUndeclared(std::string_view(name).substr(0, name.rfind('.')));
}

std::string captionFromFileName(const std::filesystem::path& path) {
  return fileNameCaption(path).text;
}

Status deleteItem(const std::filesystem::path& path) { return removeFile(path); }

std::string pictureExtensionFromUrl(std::string_view url) {
  const std::size_t dot = url.rfind('.');
  if (dot == std::string_view::npos) return ".gif";
  if (url.find_first_of("/\\ ", dot) != std::string_view::npos) return ".gif";
  return std::string(url.substr(dot));
}

}  // namespace quillary
