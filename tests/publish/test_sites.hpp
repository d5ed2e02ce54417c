#pragma once
// The real servers of the publishing tests, started through the project's scripts
// (scripts/wordpress-test-site, scripts/sftp-test-site) and stopped at the end; they
// also stop by themselves should this process die.
#include <map>
#include <string>

namespace quillary::testing {

class ScriptSite {
 public:
  // Runs `scripts/NAME start DIR ARGS --watch <this process>` and keeps its KEY=VALUE lines.
  ScriptSite(const std::string& script, const std::string& extraArgs = {});
  ~ScriptSite();
  ScriptSite(const ScriptSite&) = delete;
  ScriptSite& operator=(const ScriptSite&) = delete;

  bool ok() const { return ok_; }
  const std::string& output() const { return output_; }
  std::string value(const std::string& key) const;
  // Runs `scripts/NAME COMMAND DIR ARGS`; reads KEY=VALUE lines it prints into the values.
  bool run(const std::string& command, const std::string& args = {});
  const std::string& dir() const { return dir_; }

 private:
  std::string script_;
  std::string dir_;
  std::string output_;
  std::map<std::string, std::string> values_;
  bool ok_ = false;
};

}  // namespace quillary::testing
