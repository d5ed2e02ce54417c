#pragma once
// A static site over SFTP: each page and the pictures it uses are uploaded under
// their names into the remote folder (pictures into "img/" as the pages expect),
// every file through a temporary name, so a visitor never sees half a page.
#include "publish/publish_settings.hpp"
#include "publish/publish_transfer.hpp"

namespace quillary {

class SftpTarget : public PublishTarget {
 public:
  SftpTarget(SftpLogin login, std::string folder)
      : login_(std::move(login)), folder_(std::move(folder)) {}
  std::string identity() const override;
  std::optional<std::string> check(const std::function<bool()>& shouldAbort) override;
  PublishOutcome publish(const ArticleEntry& entry, const ArticleContent& article,
                         PublishLedger& ledger, JobContext& ctx) override;
  // The last check's view of the server's host key.
  const SftpResult& lastCheck() const { return lastCheck_; }

 private:
  std::string remotePath(const std::string& relative) const;
  SftpLogin login_;
  std::string folder_;  // without a trailing slash
  SftpResult lastCheck_;
};

}  // namespace quillary
