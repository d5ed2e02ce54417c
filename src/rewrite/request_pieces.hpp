#pragma once
// The provider caps the length of q. A longer text goes in pieces cut at line breaks,
// then at sentence ends (。！？.!?), and only where a sentence alone is too long at a
// character boundary; the translated pieces are joined in the same places.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// q may take this many characters once percent-encoded: within the provider's
// 6,000 bytes of UTF-8, and a request line common servers accept.
inline constexpr std::size_t kMaxEncodedQuery = 6000;

struct RequestPiece {
  std::string text;
  std::string joiner;  // what follows the piece's translation: a line break, or nothing
};

std::vector<RequestPiece> cutIntoPieces(std::string_view text, bool keepUnreserved,
                                        std::size_t maxEncoded = kMaxEncodedQuery);

}  // namespace quillary
