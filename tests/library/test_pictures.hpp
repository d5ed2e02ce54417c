/*
 * Makes real pictures in memory for the library tests. patternPicture draws a seeded picture, and
 * resized, encodePng and encodeJpeg turn it into other sizes and encodings through stb, with
 * appendTo collecting the output. tinyWebp supplies a WebP container. withPhoneMetadata adds
 * phone-style Exif, XMP and (for JPEG) IPTC and comment tags through Exiv2. metadataOf and
 * decodedPixels read back the tags and pixels so that tests can compare pictures before and after
 * stripping.
 */
#pragma once
// Real pictures made in the test: stb encodes them, Exiv2 writes into them the
// camera, time and GPS tags a phone would, and reads back what is left.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <exiv2/exiv2.hpp>

namespace quillary::testing {

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // 3 bytes per pixel
};

// A picture with structure: a few soft-edged shapes on a gradient, chosen by seed.
inline Rgb patternPicture(int width, int height, unsigned seed) {
  // Size is computed in size_t so that width * height * 3 is not done in int.
  Rgb p{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
  // A fixed seed gives the same picture on every run; different seeds give different pictures.
  std::mt19937 random(seed);
  struct Blob {
    double x, y, r;
    int c[3];
  };
  std::vector<Blob> blobs;
  // Six discs, each with a radius between a tenth and a third of the width.
  for (int i = 0; i < 6; ++i) {
    blobs.push_back({std::uniform_real_distribution<>(0, width)(random),
                     std::uniform_real_distribution<>(0, height)(random),
                     std::uniform_real_distribution<>(width / 10.0, width / 3.0)(random),
                     {int(random() % 256), int(random() % 256), int(random() % 256)}});
  }
  // Chooses whether the background runs across x or down y.
  const int gradient = static_cast<int>(random() % 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = 255.0 * (gradient ? x : y) / (gradient ? width : height) * (k + 1) / 3;
      for (const Blob& b : blobs) {
        // Discs are drawn in order, so a later disc covers earlier ones where they overlap.
        if (std::hypot(x - b.x, y - b.y) < b.r) {
          for (int k = 0; k < 3; ++k) c[k] = b.c[k];
        }
      }
      for (int k = 0; k < 3; ++k)
        p.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
            static_cast<unsigned char>(c[k]);
    }
  }
  return p;
}

inline Rgb resized(const Rgb& p, int width, int height) {
  Rgb out{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
  // A stride of 0 tells stb that the rows are packed; 3 is the channel count.
  stbir_resize_uint8(p.pixels.data(), p.width, p.height, 0, out.pixels.data(), width, height, 0, 3);
  return out;
}

// stb's write callback; context is the std::string that collects the encoded bytes.
inline void appendTo(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

inline std::string encodePng(const Rgb& p) {
  std::string out;
  // Row stride is width * 3 bytes for packed RGB.
  stbi_write_png_to_func(appendTo, &out, p.width, p.height, 3, p.pixels.data(), p.width * 3);
  return out;
}

inline std::string encodeJpeg(const Rgb& p, int quality) {
  std::string out;
  stbi_write_jpg_to_func(appendTo, &out, p.width, p.height, 3, p.pixels.data(), quality);
  return out;
}

// A 1 x 1 lossless WebP (stb cannot write WebP; Exiv2 only needs its container).
inline std::string tinyWebp() {
  const unsigned char bytes[] = {
      'R', 'I', 'F', 'F',  0x1a, 0, 0, 0,    'W',  'E',  'B',  'P',  'V',  'P',  '8',  'L',  0x0d,
      0,   0,   0,   0x2f, 0,    0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xfe, 0x07, 0};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The picture with the tags of a phone photo: camera, time, GPS position, an
// orientation of 6 (turn right), an XMP creator, and for JPEG an IPTC city and a comment.
inline std::string withPhoneMetadata(const std::string& picture) {
  // Keeps Exiv2's warnings out of the test output.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(picture.data()),
                                         static_cast<long>(picture.size()));
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = "PhoneMaker";
  exif["Exif.Image.Model"] = "Phone 12 Pro";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  exif["Exif.Photo.DateTimeOriginal"] = "2026:05:01 12:34:56";
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  // GPS coordinates must be unsigned rationals before setValue parses the degree, minute and
  // second fractions.
  exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
  exif["Exif.GPSInfo.GPSLatitude"].setValue("39/1 54/1 2700/100");
  exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
  exif["Exif.GPSInfo.GPSLongitude"] = Exiv2::URationalValue();
  exif["Exif.GPSInfo.GPSLongitude"].setValue("116/1 23/1 1700/100");
  image->xmpData()["Xmp.dc.creator"] = "Zhang San";
  // IPTC data and a comment are added only to JPEG pictures.
  if (image->mimeType() == "image/jpeg") {
    image->iptcData()["Iptc.Application2.City"] = "Beijing";
    image->setComment("shot at home");
  }
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  // writeMetadata rewrote the picture inside Exiv2's memory io, so the result is read back from
  // its start.
  io.seek(0, Exiv2::BasicIo::beg);
  Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
  return std::string(reinterpret_cast<const char*>(buf.pData_),
                     static_cast<std::size_t>(buf.size_));
}

struct MetadataSeen {
  bool gps = false, camera = false, time = false;
  long xmp = 0, iptc = 0;
  std::string comment;
  // Defaults to 1 when the picture has no orientation tag.
  int orientation = 1;
};

inline MetadataSeen metadataOf(const std::string& picture) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(picture.data()),
                                         static_cast<long>(picture.size()));
  image->readMetadata();
  MetadataSeen seen;
  for (const auto& datum : image->exifData()) {
    const std::string key = datum.key();
    // Any GPSInfo key counts as a position.
    seen.gps = seen.gps || key.starts_with("Exif.GPSInfo");
    seen.camera = seen.camera || key == "Exif.Image.Make" || key == "Exif.Image.Model";
    seen.time = seen.time || key == "Exif.Photo.DateTimeOriginal";
    if (key == "Exif.Image.Orientation") seen.orientation = static_cast<int>(datum.toLong());
  }
  seen.xmp = image->xmpData().count();
  seen.iptc = image->iptcData().count();
  seen.comment = image->comment();
  return seen;
}

// Decoded RGB pixels (pixels of JPEG and PNG must not change when tags go).
inline std::vector<unsigned char> decodedPixels(const std::string& picture) {
  int w = 0, h = 0, n = 0;
  // Always asks for 3 channels, so pictures with other channel counts compare as RGB.
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(picture.data()),
                                              static_cast<int>(picture.size()), &w, &h, &n, 3);
  std::vector<unsigned char> out;
  // A picture that fails to decode gives an empty vector.
  if (data) out.assign(data, data + static_cast<std::size_t>(w) * h * 3);
  stbi_image_free(data);
  return out;
}

}  // namespace quillary::testing
