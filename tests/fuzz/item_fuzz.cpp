// Picture items: reading the trailer (caption and link) of any bytes, and writing a
// trailer then reading it back.
#include <string>

#include "fuzz_check.hpp"
#include "library/material_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quillary::readCaption(input);
  quillary::readLink(input);
  quillary::captionBytes(input);
  quillary::linkBytes(input);
  quillary::pictureExtensionFromUrl(input);

  // Caption and link without the trailer's marker words read back as written.
  std::string caption;
  std::string link = "http://pics.test/";
  for (std::size_t i = 0; i < input.size() && i < 64; ++i) {
    const char c = input[i];
    if (c >= 'a' && c <= 'z' && c != 'm') caption += c;
    if (c >= '0' && c <= '9') link += c;
  }
  const std::string item = quillary::pictureItemBytes(input, caption, link);
  if (input.find("morvandel") == std::string_view::npos) {
    FUZZ_CHECK(quillary::readCaption(item) == caption);
    FUZZ_CHECK(quillary::readLink(item) == link);
  }
  return 0;
}
