// quillary-batch's command line: arguments separated by zero bytes.
#include <string>
#include <vector>

#include "batch_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    // Each zero byte closes one argument, and clear() is needed because a moved-from string's
    // contents are unspecified; so "a\0\0b" gives "a", "", "b".
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(std::move(current));
  quillary::batch::parseBatchArguments(args);
  return 0;
}
