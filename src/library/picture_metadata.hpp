#pragma once
// Private metadata out of pictures before they leave the user's machine: EXIF
// (camera, time, GPS position), XMP, IPTC and comments are removed from JPEG, PNG
// and WebP pictures segment by segment, so the coded pixels stay byte for byte as
// they were. The orientation is kept: when the picture had one other than upright,
// a minimal EXIF block holding only it takes the old block's place. Colour data
// (ICC profiles, Adobe transform, gamma) is kept too. Anything after the picture's
// end (appended images of some phones, which carry metadata of their own) is dropped.
#include <string>
#include <string_view>

namespace quillary {

struct StrippedPicture {
  bool ok = false;    // false: a JPEG, PNG or WebP picture whose structure is broken
  std::string bytes;  // the picture without metadata; other formats unchanged
  std::string error;  // why not, fit to show the user
};

[[nodiscard]] StrippedPicture stripPictureMetadata(std::string_view bytes);

// The EXIF orientation (1 to 8) of a TIFF block ("II*\0" or "MM\0*" header,
// optionally after "Exif\0\0"); 1 when it has none.
int exifOrientation(std::string_view exif);

}  // namespace quillary
