#pragma once
// The "发布" page read into the values a target needs, with what is missing told.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/form.hpp"
#include "publish/publish_target.hpp"

namespace quillary {

enum class WordPressStatus { Draft, Publish, Scheduled };

struct WordPressSettings {
  std::string siteUrl;  // without a trailing slash
  std::string user;
  std::string appPassword;
  std::string category;  // empty: none
  std::vector<std::string> tags;
  WordPressStatus status = WordPressStatus::Draft;
  std::string scheduleStart;  // "YYYY-MM-DD HH:MM" site time; empty: from now
  int intervalMinutes = 60;
};

// The target the page is set up for; nullptr and the reason when a setting is
// missing or wrong. knownHostsFile: where accepted SFTP host keys are kept.
// acceptedHostKey: an SFTP host key fingerprint the user has just accepted.
std::unique_ptr<PublishTarget> makePublishTarget(Form& form, const std::filesystem::path& runDir,
                                                 std::string& reason,
                                                 const std::string& acceptedHostKey = {});

// The run directory's file of accepted SFTP host keys.
std::filesystem::path knownHostsPath(const std::filesystem::path& runDir);

}  // namespace quillary
