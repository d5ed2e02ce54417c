/*
 * Removes metadata from JPEG, PNG and WebP by walking each container's segments or chunks and
 * copying the kept ones into a new string, with coded pixel data copied untouched. Each walker
 * reads the EXIF orientation on the way. When the orientation is not 1, it writes a new
 * orientation-only TIFF block in that format's own wrapper. stripPictureMetadata picks the walker
 * from the leading signature, and other bytes pass through unchanged. A structural error yields ok
 * = false with a message instead of partial output.
 */
#include "library/picture_metadata.hpp"

#include <array>
#include <cstdint>

namespace quillary {

namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Most significant byte first. The caller must ensure pos + bytes <= s.size(), since nothing is
// checked here.
std::uint32_t readBE(std::string_view s, std::size_t pos, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[pos + i]);
  return v;
}

// Least significant byte first: bytes 01 02 read as 2 bytes give 0x0201.
std::uint32_t readLE(std::string_view s, std::size_t pos, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + i]);
  return v;
}

void appendBE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void appendLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A TIFF block whose only entry is the orientation.
std::string orientationOnlyTiff(int orientation) {
  // Little-endian TIFF header. The whole block is 8 + 2 + 12 + 4 = 26 bytes, an even length.
  std::string t("II*\0", 4);
  appendLE(t, 8, 4);       // first directory right after the header
  appendLE(t, 1, 2);       // one entry
  appendLE(t, 0x0112, 2);  // Orientation
  appendLE(t, 3, 2);       // SHORT
  appendLE(t, 1, 4);       // one value
  // A SHORT fits in the 4-byte value field; written little-endian, it occupies the field's first
  // two bytes, where readers look for it.
  appendLE(t, static_cast<std::uint32_t>(orientation), 4);
  appendLE(t, 0, 4);  // no further directory
  return t;
}

StrippedPicture broken(std::string why) { return {false, {}, std::move(why)}; }

// --- JPEG ----------------------------------------------------------------------

bool keptJpegSegment(unsigned char marker, std::string_view payload) {
  if (marker == 0xE0) return true;  // JFIF / JFXX
  if (marker == 0xEE) return true;  // Adobe colour transform
  if (marker == 0xE2) return payload.starts_with(std::string_view("ICC_PROFILE\0", 12));
  if (marker >= 0xE1 && marker <= 0xEF) return false;  // EXIF, XMP, IPTC, MPF, makers' blocks
  // Segments outside APP1 to APP15 and comments, such as tables and frame headers, are kept.
  return marker != 0xFE;                               // comments
}

StrippedPicture stripJpeg(std::string_view in) {
  // The output starts with its own SOI, and pos 2 skips the input's SOI, which the dispatcher has
  // already matched.
  std::string out("\xFF\xD8", 2);
  std::size_t afterHeader = 2;  // where a kept orientation goes: after a leading JFIF block
  int orientation = 1;
  std::size_t pos = 2;
  for (;;) {
    if (pos >= in.size()) return broken("JPEG 图片不完整");
    if (static_cast<unsigned char>(in[pos]) != 0xFF) return broken("JPEG 图片结构损坏");
    while (pos < in.size() && static_cast<unsigned char>(in[pos]) == 0xFF) ++pos;  // fill bytes
    if (pos >= in.size()) return broken("JPEG 图片不完整");
    const auto marker = static_cast<unsigned char>(in[pos++]);
    if (marker == 0xD9) {  // end of image: what follows is not part of it
      out += "\xFF\xD9";
      break;
    }
    // TEM and restart markers have no length field, so only their two marker bytes are copied.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      out += '\xFF';
      out += static_cast<char>(marker);
      continue;
    }
    if (pos + 2 > in.size()) return broken("JPEG 图片不完整");
    const std::uint32_t length = readBE(in, pos, 2);
    // The length counts its own two bytes, so a value below 2 cannot be valid.
    if (length < 2 || pos + length > in.size()) return broken("JPEG 图片结构损坏");
    const std::string_view payload = in.substr(pos + 2, length - 2);
    // Only an APP0 that is the first segment after SOI moves the insertion point. The new EXIF
    // block then goes after JFIF, or right after SOI when there is no such APP0.
    const bool leadingJfif = marker == 0xE0 && out.size() == afterHeader && afterHeader == 2;
    // A later EXIF block overrides an earlier orientation; the block itself is still dropped by
    // keptJpegSegment.
    if (marker == 0xE1 && payload.starts_with(kExifHeader)) orientation = exifOrientation(payload);
    if (keptJpegSegment(marker, payload)) {
      out += '\xFF';
      out += static_cast<char>(marker);
      out.append(in.substr(pos, length));
      if (leadingJfif) afterHeader = out.size();
    }
    pos += length;
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker that is neither a stuffed zero
      // nor a restart marker.
      const std::size_t start = pos;
      while (pos + 1 < in.size()) {
        if (static_cast<unsigned char>(in[pos]) == 0xFF) {
          const auto next = static_cast<unsigned char>(in[pos + 1]);
          if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
        }
        ++pos;
      }
      // A scan that runs to the end of the input is kept whole, and the loop ends without an EOI.
      if (pos + 1 >= in.size()) {  // no end marker: keep what there is
        out.append(in.substr(start));
        break;
      }
      out.append(in.substr(start, pos - start));
    }
  }
  // The segment length is the payload plus 2: 6 + 26 + 2 = 34.
  if (orientation != 1) {
    std::string app1 = std::string(kExifHeader) + orientationOnlyTiff(orientation);
    std::string segment("\xFF\xE1", 2);
    appendBE(segment, static_cast<std::uint32_t>(app1.size() + 2), 2);
    segment += app1;
    out.insert(afterHeader, segment);
  }
  return {true, std::move(out), {}};
}

// --- PNG -----------------------------------------------------------------------

std::uint32_t crc32(std::string_view a, std::string_view b) {
  // CRC-32 table for the PNG chunk CRC, built once on first use.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  // Type and data are hashed as one stream, because the chunk CRC covers both.
  for (std::string_view part : {a, b}) {
    for (char ch : part) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

StrippedPicture stripPng(std::string_view in) {
  std::string out(kPngSignature);
  std::size_t pos = kPngSignature.size();
  bool ended = false;
  while (!ended) {
    if (pos == in.size()) break;  // no end chunk: keep what there is
    if (pos + 12 > in.size()) return broken("PNG 图片不完整");
    const std::uint32_t length = readBE(in, pos, 4);
    // The check is written as a subtraction, so a huge declared length cannot overflow pos +
    // length; pos + 12 <= size already holds here.
    if (length > in.size() - pos - 12) return broken("PNG 图片结构损坏");
    const std::string_view type = in.substr(pos + 4, 4);
    const std::string_view data = in.substr(pos + 8, length);
    const std::size_t chunkSize = 12 + static_cast<std::size_t>(length);
    // A rewritten eXIf chunk keeps its place among the chunks. With orientation 1, the chunk is
    // simply dropped.
    if (type == "eXIf") {
      const int orientation = exifOrientation(data);
      if (orientation != 1) {
        const std::string tiff = orientationOnlyTiff(orientation);
        appendBE(out, static_cast<std::uint32_t>(tiff.size()), 4);
        out += "eXIf";
        out += tiff;
        appendBE(out, crc32("eXIf", tiff), 4);
      }
    } else if (type != "tEXt" && type != "zTXt" && type != "iTXt" && type != "tIME") {
      out.append(in.substr(pos, chunkSize));
    }
    // Nothing after IEND is read.
    ended = type == "IEND";
    pos += chunkSize;
  }
  return {true, std::move(out), {}};
}

// --- WebP ----------------------------------------------------------------------

StrippedPicture stripWebp(std::string_view in) {
  // The RIFF size excludes the 8-byte header, so bytes past the declared size are dropped.
  const std::size_t declared = static_cast<std::size_t>(readLE(in, 4, 4)) + 8;
  if (declared > in.size() || declared < 12) return broken("WebP 图片不完整");
  const std::string_view riff = in.substr(0, declared);
  std::string chunks;
  std::size_t vp8x = std::string::npos;  // offset of the extended header in chunks
  int orientation = 1;
  for (std::size_t pos = 12; pos < riff.size();) {
    if (pos + 8 > riff.size()) return broken("WebP 图片结构损坏");
    const std::string_view type = riff.substr(pos, 4);
    const std::uint32_t length = readLE(riff, pos + 4, 4);
    // Chunk payloads are padded to an even length, and the pad byte is not counted in the length
    // field.
    const std::size_t padded = static_cast<std::size_t>(length) + (length & 1);
    if (padded > riff.size() - pos - 8 && length > riff.size() - pos - 8)
      return broken("WebP 图片结构损坏");
    // A final chunk that lacks its pad byte is clamped to what remains.
    const std::size_t chunkSize = std::min<std::size_t>(8 + padded, riff.size() - pos);
    if (type == "EXIF") {
      orientation = exifOrientation(riff.substr(pos + 8, length));
    } else if (type != "XMP ") {
      // The offset is recorded before appending, so the flags byte at offset 8 can be patched once
      // every chunk is known. A VP8X payload needs at least 10 bytes.
      if (type == "VP8X" && length >= 10) vp8x = chunks.size();
      chunks.append(riff.substr(pos, chunkSize));
    }
    pos += chunkSize;
  }
  if (vp8x != std::string::npos) {
    char& flags = chunks[vp8x + 8];
    flags = static_cast<char>(static_cast<unsigned char>(flags) & ~0x0Cu);  // no EXIF, no XMP
    if (orientation != 1) {
      // The EXIF flag is set again only when an orientation block is appended.
      flags = static_cast<char>(static_cast<unsigned char>(flags) | 0x08u);
      const std::string tiff = orientationOnlyTiff(orientation);
      chunks += "EXIF";
      appendLE(chunks, static_cast<std::uint32_t>(tiff.size()), 4);
      chunks += tiff;  // even length: no padding
    }
  }
  std::string out("RIFF", 4);
  // The RIFF size counts the 4 bytes of "WEBP" plus all chunks.
  appendLE(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  out += "WEBP";
  out += chunks;
  return {true, std::move(out), {}};
}

}  // namespace

int exifOrientation(std::string_view exif) {
  // Offsets inside a TIFF block are relative to its header, so the Exif prefix is removed first.
  if (exif.starts_with(kExifHeader)) exif.remove_prefix(kExifHeader.size());
  if (exif.size() < 8) return 1;
  const bool little = exif.starts_with(std::string_view("II*\0", 4));
  if (!little && !exif.starts_with(std::string_view("MM\0*", 4))) return 1;
  auto read = [&](std::size_t pos, int bytes) {
    return little ? readLE(exif, pos, bytes) : readBE(exif, pos, bytes);
  };
  const std::size_t ifd = read(4, 4);
  // The entry count is read only when its two bytes lie inside the block.
  if (ifd + 2 > exif.size()) return 1;
  const std::size_t count = read(ifd, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > exif.size()) return 1;
    // Only a SHORT orientation entry counts; its value sits at the start of the entry's value
    // field.
    if (read(entry, 2) != 0x0112 || read(entry + 2, 2) != 3) continue;
    const std::uint32_t value = read(entry + 8, 2);
    // An out-of-range value counts as upright.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

StrippedPicture stripPictureMetadata(std::string_view bytes) {
  // A JPEG must begin with SOI followed by the 0xFF of its first marker.
  if (bytes.starts_with("\xFF\xD8\xFF")) return stripJpeg(bytes);
  if (bytes.starts_with(kPngSignature)) return stripPng(bytes);
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return stripWebp(bytes);
  // An unrecognised format is returned unchanged and reported as ok.
  return {true, std::string(bytes), {}};
}

}  // namespace quillary
