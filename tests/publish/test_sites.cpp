/*
 * ScriptSite drives one shell script from QUILLARY_SCRIPTS_DIR against a private temporary folder.
 * The constructor makes that folder and runs the script's "start" command, and the result becomes
 * ok(). Each run() passes a command plus that folder, appends the script's output to output_, and
 * parses KEY=VALUE lines into the map that value() reads. The destructor runs "stop" and deletes
 * the folder.
 */
#include "test_sites.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quillary::testing {

namespace {

std::string scriptPath(const std::string& name) {
  return std::string(QUILLARY_SCRIPTS_DIR) + "/" + name;
}

// Appends, and never clears, all of the command's standard output. It succeeds only when pclose
// reports exit status 0, so a failing script returns false even if it printed something.
bool capture(const std::string& command, std::string& output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

}  // namespace

ScriptSite::ScriptSite(const std::string& script, const std::string& extraArgs) : script_(script) {
  char pattern[] = "/tmp/quillary-site-XXXXXX";
  // If mkdtemp fails, dir_ stays empty and ok_ stays false, so the destructor neither runs "stop"
  // nor removes anything.
  if (!::mkdtemp(pattern)) return;
  dir_ = pattern;
  ok_ = run("start", extraArgs + " --watch " + std::to_string(::getpid()));
}

ScriptSite::~ScriptSite() {
  if (!dir_.empty()) {
    std::string ignored;
    (void)capture(scriptPath(script_) + " stop '" + dir_ + "' 2>&1", ignored);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool ScriptSite::run(const std::string& command, const std::string& args) {
  std::string out;
  const bool done =
      capture(scriptPath(script_) + " " + command + " '" + dir_ + "' " + args + " 2>&1", out);
  output_ += out;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    const std::size_t eq = line.find('=');
    // A line counts only when '=' is not its first character and no space comes before it.
    // "SFTP_PORT=2222" is kept, while "listening on x=1" is not. find(' ') gives npos when there
    // is no space, which passes. A later line overwrites an earlier value for the same key.
    if (eq != std::string::npos && eq > 0 && line.find(' ') > eq)
      values_[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return done;
}

std::string ScriptSite::value(const std::string& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

}  // namespace quillary::testing
