#pragma once
// Near-copies of pictures: the same picture re-encoded, resized or slightly
// retouched. A picture is summarised by a 64-bit difference hash of its first
// frame (grey levels on a 9 x 8 grid, one bit per horizontal neighbour pair); the
// Hamming distance of two hashes measures how far the pictures differ.
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillary {

// The hash of the picture's first frame (JPEG, PNG, GIF, BMP ...); none when the
// bytes are not a picture this program can decode, or one too large to decode
// safely. A picture of one flat colour carries no structure to compare: none too.
std::optional<std::uint64_t> pictureHash(std::string_view pictureBytes);

inline int hammingDistance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

}  // namespace quillary
