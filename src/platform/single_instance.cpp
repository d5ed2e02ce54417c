#include "platform/single_instance.hpp"

#include <unistd.h>

namespace quillary {

std::string singleInstanceName() { return std::string(kSingleInstanceBase) + "-" + std::to_string(::getuid()); }

}  // namespace quillary
