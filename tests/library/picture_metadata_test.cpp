#include "library/picture_metadata.hpp"

#include <gtest/gtest.h>

#include "test_pictures.hpp"

namespace quillary {
namespace {

using testing::decodedPixels;
using testing::encodeJpeg;
using testing::encodePng;
using testing::metadataOf;
using testing::patternPicture;
using testing::withPhoneMetadata;

// The chunk of a RIFF/WebP file with that four-letter type, header included.
std::string webpChunk(const std::string& file, std::string_view type) {
  for (std::size_t pos = 12; pos + 8 <= file.size();) {
    const std::size_t length = static_cast<unsigned char>(file[pos + 4]) |
                               static_cast<unsigned char>(file[pos + 5]) << 8 |
                               static_cast<unsigned char>(file[pos + 6]) << 16;
    if (file.compare(pos, 4, type) == 0) return file.substr(pos, 8 + length);
    pos += 8 + length + (length & 1);
  }
  return {};
}

TEST(PictureMetadata, PhonePhotosLoseCameraTimeAndPositionButKeepPixelsAndOrientation) {
  const auto picture = patternPicture(96, 64, 5);
  struct Case {
    std::string_view format;
    std::string clean;
  } cases[] = {{"jpeg", encodeJpeg(picture, 85)},
               {"png", encodePng(picture)},
               {"webp", testing::tinyWebp()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format));
    const std::string photo = withPhoneMetadata(c.clean);
    const auto before = metadataOf(photo);
    ASSERT_TRUE(before.gps && before.camera && before.xmp > 0) << "the fixture carries the tags";

    const StrippedPicture stripped = stripPictureMetadata(photo);
    ASSERT_TRUE(stripped.ok) << stripped.error;
    const auto after = metadataOf(stripped.bytes);
    EXPECT_FALSE(after.gps);
    EXPECT_FALSE(after.camera);
    EXPECT_FALSE(after.time);
    EXPECT_EQ(after.xmp, 0);
    EXPECT_EQ(after.iptc, 0);
    EXPECT_EQ(after.comment, "");
    // (Exiv2 writes a PNG's tags as a text chunk, which goes whole; an eXIf
    // chunk keeps its orientation like JPEG and WebP.)
    if (c.format != "png") {
      EXPECT_EQ(after.orientation, 6) << "the picture still shows upright";
    }
    if (c.format == "webp") {
      EXPECT_EQ(webpChunk(stripped.bytes, "VP8L"), webpChunk(c.clean, "VP8L"));
    } else {
      EXPECT_EQ(decodedPixels(stripped.bytes), decodedPixels(c.clean));
      EXPECT_FALSE(decodedPixels(c.clean).empty());
    }
    // A clean picture is left as it is; stripping twice changes nothing more.
    EXPECT_EQ(stripPictureMetadata(stripped.bytes).bytes, stripped.bytes);
  }
  // The coded data of the JPEG is the very same bytes.
  const std::string jpeg = encodeJpeg(picture, 85);
  const std::string stripped = stripPictureMetadata(withPhoneMetadata(jpeg)).bytes;
  const std::size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  EXPECT_NE(stripped.find(jpeg.substr(scan)), std::string::npos);
}

TEST(PictureMetadata, BrokenPicturesAreRefusedAndOtherFormatsPassUnchanged) {
  const std::string jpeg = withPhoneMetadata(encodeJpeg(patternPicture(32, 32, 1), 80));
  const std::string png = withPhoneMetadata(encodePng(patternPicture(32, 32, 1)));
  EXPECT_FALSE(stripPictureMetadata(jpeg.substr(0, 40)).ok);  // cut inside a segment
  EXPECT_FALSE(stripPictureMetadata(png.substr(0, 30)).ok);
  EXPECT_FALSE(stripPictureMetadata(std::string("RIFF\xff\x00\x00\x00WEBPVP8L", 16)).ok);
  for (const std::string& other :
       {std::string("GIF89a some gif"), std::string("BM plain bitmap"), std::string()}) {
    const StrippedPicture s = stripPictureMetadata(other);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.bytes, other);
  }
}

}  // namespace
}  // namespace quillary
