// The translation provider's reply, whatever a server sends back.
#include <string>

#include "rewrite/translator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  quillary::translationFromReply(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
