/*
 * Decodes a picture to grey levels and reduces it to a 64-bit difference hash. The header is read
 * first, so an oversized canvas is refused before any pixel memory is allocated. The first frame
 * is then decoded as one grey channel and averaged over a 9 x 8 grid, and each cell is compared
 * with its right neighbour.
 */
#include "library/picture_fingerprint.hpp"

#include <memory>
#include <vector>

#include <stb_image.h>

namespace quillary {

namespace {

// Larger pictures are not decoded: a few bytes can claim a huge canvas.
constexpr long long kMaxPixels = 40'000'000;
constexpr int kGridWidth = 9;
constexpr int kGridHeight = 8;

struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

}  // namespace

std::optional<std::uint64_t> pictureHash(std::string_view pictureBytes) {
  if (pictureBytes.empty() || pictureBytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(pictureBytes.data());
  const int length = static_cast<int>(pictureBytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return std::nullopt;
  // The product is taken in 64 bits: a header claiming 50000 x 50000 gives 2.5e9 pixels, which is
  // refused without overflow.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return std::nullopt;
  // For a GIF this is its first frame.
  std::unique_ptr<unsigned char, StbFree> grey(
      stbi_load_from_memory(data, length, &w, &h, &channels, 1));
  if (!grey) return std::nullopt;

  // Mean grey level of each grid cell (every cell covers at least one pixel).
  double cells[kGridHeight][kGridWidth];
  for (int gy = 0; gy < kGridHeight; ++gy) {
    const int y0 = gy * h / kGridHeight;
    // Integer division spreads the rows over the cells. For h = 4, cells 0 and 1 both get y0 = 0
    // and y1 = 1, so in a picture smaller than the grid, rows repeat instead of leaving a cell
    // empty.
    const int y1 = std::max(y0 + 1, (gy + 1) * h / kGridHeight);
    for (int gx = 0; gx < kGridWidth; ++gx) {
      const int x0 = gx * w / kGridWidth;
      const int x1 = std::max(x0 + 1, (gx + 1) * w / kGridWidth);
      long long sum = 0;
      for (int y = y0; y < y1 && y < h; ++y) {
        const unsigned char* row =
            grey.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = x0; x < x1 && x < w; ++x) sum += row[x];
      }
      cells[gy][gx] = static_cast<double>(sum) / ((y1 - y0) * (x1 - x0));
    }
  }
  std::uint64_t hash = 0;
  bool flat = true;
  for (int gy = 0; gy < kGridHeight; ++gy) {
    for (int gx = 0; gx + 1 < kGridWidth; ++gx) {
      // Eight rows of eight neighbour pairs give exactly 64 bits, and the first pair lands in the
      // highest bit.
      hash = (hash << 1) | (cells[gy][gx] < cells[gy][gx + 1] ? 1u : 0u);
      if (cells[gy][gx] != cells[gy][gx + 1]) flat = false;
    }
  }
  // When all pairs are equal, every bit is 0, a hash that would match every other flat picture.
  if (flat) return std::nullopt;
  return hash;
}

}  // namespace quillary
