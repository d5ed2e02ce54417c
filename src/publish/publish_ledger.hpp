#pragma once
// The publish ledger, data/publish-ledger.json: per target, which article file (and
// which content of it) went where and when, and which picture (by content hash) is
// already on the site. It is what keeps a second run from posting anything twice.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace quillary {

struct PublishRecord {
  std::string
      target;        // the target's identity ("wordpress https://site", "sftp://user@host:22/dir")
  std::string file;  // the article's name inside "html"
  std::string hash;  // MD5 of the file as published
  std::string remoteId;      // post id, or remote path
  std::string address;       // where it can be seen
  std::string time;          // when, local time "YYYY-MM-DD HH:MM:SS"
  std::string scheduledFor;  // scheduled posts: the site time it goes out
};

struct MediaRecord {
  std::string target;
  std::string hash;  // MD5 of the picture bytes
  std::string remoteId;
  std::string address;
};

class PublishLedger {
 public:
  static std::filesystem::path defaultPath(const std::filesystem::path& runDir);
  // A missing file is an empty ledger; a file that cannot be read gives nullopt and
  // the reason, and is left as it is.
  static std::optional<PublishLedger> load(const std::filesystem::path& file, std::string& reason);

  const PublishRecord* find(std::string_view target, std::string_view file) const;
  const MediaRecord* findMedia(std::string_view target, std::string_view hash) const;
  // The latest scheduled time recorded for the target ("" when none).
  std::string lastScheduled(std::string_view target) const;
  void put(PublishRecord record);
  void putMedia(MediaRecord record);
  void forget(std::string_view target, std::string_view file);
  // Written atomically and durably; false when it could not be.
  Status save() const;

  const std::vector<PublishRecord>& records() const { return records_; }

 private:
  std::filesystem::path file_;
  std::vector<PublishRecord> records_;
  std::vector<MediaRecord> media_;
};

// Local time now as "YYYY-MM-DD HH:MM:SS".
std::string localTimeNow();

}  // namespace quillary
