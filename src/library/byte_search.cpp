#include "library/byte_search.hpp"

#include <cstring>

namespace quillary {

std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  if (needle.empty()) return from;
#if defined(__GLIBC__)
  // glibc's memmem is a vectorised two-way search: memory speed on binary data.
  const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data())
             : std::string_view::npos;
#else
  return hay.find(needle, from);
#endif
}

namespace {
bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
}  // namespace

bool gbkContains(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  // cursor: a known character boundary at or before the candidate. Walking it
  // forward by whole characters keeps the check linear in the text per word.
  std::size_t cursor = 0;
  for (std::size_t hit = findBytes(text, word); hit != std::string_view::npos;
       hit = findBytes(text, word, hit + 1)) {
    while (cursor < hit) {
      const auto b = static_cast<unsigned char>(text[cursor]);
      if (isLeadByte(b) && cursor + 1 < text.size() &&
          isTrailByte(static_cast<unsigned char>(text[cursor + 1])))
        cursor += 2;
      else
        cursor += 1;
    }
    if (cursor == hit) return true;
  }
  return false;
}

}  // namespace quillary
