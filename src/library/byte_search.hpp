#pragma once
// Byte searches the library runs over whole files (pictures of several MB), so they
// must run at memory speed and never copy the data.
#include <cstddef>
#include <string_view>

namespace quillary {

// Offset of the first occurrence of needle in hay at or after from; npos if none.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Whether the GBK text holds the GBK word as a text substring: a match must start
// on a character boundary, so the trail byte of one character plus the lead byte
// of the next never counts as a match.
bool gbkContains(std::string_view gbkText, std::string_view gbkWord);

}  // namespace quillary
