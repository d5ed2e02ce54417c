/*
 * Creates a uniquely named folder under the system temp directory with mkdtemp, and removes it
 * recursively on destruction, ignoring errors.
 */
#include "common/temp_dir.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quillary::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillary-test-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace quillary::testing
