// The translation provider's reply, whatever a server sends back.
#include <string>

#include "rewrite/translator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // The request had three lines, so the reply's entries are joined as for a joke with dialogue.
  (void)quillary::translationFromReply("一\n二\n三",
                                       std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
