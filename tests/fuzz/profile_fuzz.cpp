// Profile files: reading any bytes as a settings file, and set then get (also through a
// save and a fresh load) giving the value back.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "support/profile_file.hpp"

namespace {

std::filesystem::path scratchFile() {
  static const auto path = std::filesystem::temp_directory_path() /
                           ("quillary-fuzz-profile-" + std::to_string(::getpid()) + ".ini");
  return path;
}

// Names and values the format holds as they are: letters and digits, a blank inside.
std::string plainPart(std::string_view bytes, std::size_t max) {
  std::string out;
  for (char c : bytes.substr(0, max)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto file = scratchFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << input;

  auto profile = quillary::ProfileFile::load(file);
  const std::string section = "S" + plainPart(input, 8);
  const std::string key =
      "K" + plainPart(input.size() > 8 ? std::string_view(input).substr(8) : "", 8);
  // Values are read back trimmed of surrounding blanks: the blank stays inside.
  const std::string value =
      "v" + plainPart(input.size() > 16 ? std::string_view(input).substr(16) : "", 40) + " v";
  profile.get(section, key);
  profile.keys(section);
  profile.set(section, key, value);
  FUZZ_CHECK(profile.get(section, key) == value);
  if (profile.save(file)) FUZZ_CHECK(quillary::ProfileFile::load(file).get(section, key) == value);
  return 0;
}
