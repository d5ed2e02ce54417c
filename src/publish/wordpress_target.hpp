#pragma once
// A WordPress site through its REST API (wp/v2), logged in with an application
// password. Pictures go up as media once each (by content hash), the post is made
// only after its pictures are up, with the first picture as featured image.
#include <map>
#include <optional>
#include <string>

#include "publish/publish_settings.hpp"
#include "publish/publish_transfer.hpp"

namespace quillary {

class WordPressTarget : public PublishTarget {
 public:
  explicit WordPressTarget(WordPressSettings settings) : s_(std::move(settings)) {}
  std::string identity() const override { return "wordpress " + s_.siteUrl + " " + s_.user; }
  std::optional<std::string> check(const std::function<bool()>& shouldAbort) override;
  PublishOutcome publish(const ArticleEntry& entry, const ArticleContent& article,
                         PublishLedger& ledger, JobContext& ctx) override;

  // The address of an API route ("/wp/v2/posts") with an optional query, in the
  // site's form: "/wp-json/..." or, with plain links, "/?rest_route=...".
  std::string routeUrl(const std::string& route, const std::string& query = {}) const;
  bool plainLinks() const { return plainLinks_; }

 private:
  WebResponse call(const std::string& method, const std::string& route, const std::string& query,
                   std::vector<std::string> headers, const std::string& body,
                   const std::function<bool()>& shouldAbort, int timeoutSeconds = 60) const;
  std::optional<std::string> findApi(const std::function<bool()>& shouldAbort);
  // The id of the named category or tag, created when missing.
  std::optional<long long> termId(const std::string& kind, const std::string& name, JobContext& ctx,
                                  std::string& error);
  std::optional<std::string> resolveTerms(JobContext& ctx);
  std::string nextScheduleSlot(const PublishLedger& ledger);

  WordPressSettings s_;
  bool apiFound_ = false;
  bool plainLinks_ = false;
  bool termsResolved_ = false;
  std::optional<long long> categoryId_;
  std::vector<long long> tagIds_;
  std::string lastSlot_;  // the last scheduled time handed out in this run
};

// Explains a failed REST answer in words for the user (401 with a stripped header,
// 403, 404, TLS errors ...).
std::string explainWordPressFailure(const WebResponse& response);

}  // namespace quillary
