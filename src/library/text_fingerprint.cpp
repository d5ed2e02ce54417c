#include "library/text_fingerprint.hpp"

#include <limits>

#include "support/text_codec.hpp"

namespace quillary {

namespace {

std::uint64_t mix64(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// One multiply-shift hash function per signature position, fixed for good: stored
// indexes depend on them.
struct HashFamily {
  std::array<std::uint64_t, kSignatureLength> a{}, b{};
  HashFamily() {
    std::uint64_t seed = 0x51a11a7e5eed0001ull;
    for (std::size_t i = 0; i < kSignatureLength; ++i) {
      a[i] = mix64(seed++) | 1u;
      b[i] = mix64(seed++);
    }
  }
};

const HashFamily& hashFamily() {
  static const HashFamily family;
  return family;
}

bool isPunctuationOrSpace(char32_t c) {
  if (c < 0x80) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !alnum;  // ASCII punctuation, symbols, white space and control characters
  }
  return (c >= 0x80 && c <= 0xBF) ||      // Latin-1 controls, punctuation and signs ("·" "«")
         c == 0xD7 || c == 0xF7 ||        // "×" "÷"
         (c >= 0x2000 && c <= 0x206F) ||  // general punctuation ("…" "—" "“")
         (c >= 0x2190 && c <= 0x21FF) ||  // arrows
         (c >= 0x2500 && c <= 0x27BF) ||  // box drawing, shapes, dingbats ("★" "☆")
         (c >= 0x3000 && c <= 0x303F) ||  // CJK punctuation ("。" "、" "《")
         (c >= 0xFE10 && c <= 0xFE1F) ||  // vertical forms
         (c >= 0xFE30 && c <= 0xFE6F) ||  // compatibility and small forms
         (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||  // full-width punctuation
         c == 0xFEFF || c == 0xFFFD;  // byte-order mark, replacement character
}

char32_t halfWidthLower(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII forms
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return c;
}

}  // namespace

std::u32string normalizeJokeText(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size() / 2);
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::int32_t cp = -1;
    pos += decodeUtf8(utf8, pos, cp);
    if (cp < 0) continue;
    const char32_t c = halfWidthLower(static_cast<char32_t>(cp));
    if (!isPunctuationOrSpace(c)) out.push_back(c);
  }
  return out;
}

std::optional<JokeSignature> jokeSignature(std::string_view utf8) {
  const std::u32string text = normalizeJokeText(utf8);
  if (text.empty()) return std::nullopt;
  const HashFamily& family = hashFamily();
  std::array<std::uint32_t, kSignatureLength> minima;
  minima.fill(std::numeric_limits<std::uint32_t>::max());
  // A text shorter than a 3-gram is one shingle of what it has.
  const std::size_t shingles = text.size() >= 3 ? text.size() - 2 : 1;
  for (std::size_t i = 0; i < shingles; ++i) {
    std::uint64_t packed = 0;
    for (std::size_t k = i; k < i + 3 && k < text.size(); ++k)
      packed = (packed << 21) | (text[k] & 0x1FFFFF);
    const std::uint64_t h = mix64(packed);
    for (std::size_t j = 0; j < kSignatureLength; ++j) {
      const auto v = static_cast<std::uint32_t>((family.a[j] * h + family.b[j]) >> 32);
      if (v < minima[j]) minima[j] = v;
    }
  }
  JokeSignature signature;
  // The low bits of a minimum stay uniform; its high bits do not.
  for (std::size_t j = 0; j < kSignatureLength; ++j)
    signature[j] = static_cast<std::uint16_t>(minima[j]);
  return signature;
}

double estimatedSimilarity(const JokeSignature& a, const JokeSignature& b) {
  std::size_t equal = 0;
  for (std::size_t j = 0; j < kSignatureLength; ++j) equal += a[j] == b[j];
  return static_cast<double>(equal) / kSignatureLength;
}

std::uint64_t bandKey(const JokeSignature& s, std::size_t band) {
  std::uint64_t key = band;
  for (std::size_t r = 0; r < kSignatureRows; ++r)
    key = (key ^ s[band * kSignatureRows + r]) * 0x100000001b3ull;
  return mix64(key);
}

}  // namespace quillary
