// Legacy items: decoding any content, and scramble then unscramble giving the bytes back.
#include <string>

#include "fuzz_check.hpp"
#include "library/legacy_conversion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quillary::legacyTagMatches(input);
  quillary::unscrambleLegacyText(input);
  // The stored form ends at the first zero byte.
  const std::string_view text = input.substr(0, input.find('\0'));
  FUZZ_CHECK(quillary::unscrambleLegacyText(quillary::scrambleLegacyText(text)) == text);
  return 0;
}
