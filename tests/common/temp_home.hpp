#pragma once
// A temporary home folder for one test: HOME points there and the XDG variables are
// cleared, so nothing touches the real desktop, Documents or key file.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.hpp"

namespace quillary::testing {

class TempHome {
 public:
  TempHome() {
    save("HOME");
    save("XDG_CONFIG_HOME");
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~TempHome() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Sets (or with nullopt clears) another variable for the test's length.
  void set(const char* name, const std::optional<std::string>& value) {
    save(name);
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quillary::testing
