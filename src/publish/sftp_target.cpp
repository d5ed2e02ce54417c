/*
 * Publishes to a static site over SFTP. check lists the configured folder to prove the login and
 * the host key. publish uploads an article's pictures and then its page, each through sftpUpload
 * retried on network failures. The ledger, keyed by identity(), records every uploaded picture by
 * content hash and then the page.
 */
#include "publish/sftp_target.hpp"

#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

// User, host, port and folder all count, so the same folder under another login is another target.
std::string SftpTarget::identity() const {
  return "sftp://" + login_.user + "@" + login_.host + ":" + std::to_string(login_.port) + folder_;
}

std::string SftpTarget::remotePath(const std::string& relative) const {
  return folder_ + "/" + relative;
}

std::optional<std::string> SftpTarget::check(const std::function<bool()>& shouldAbort) {
  lastCheck_ = sftpList(login_, folder_, shouldAbort);
  if (lastCheck_.ok) return std::nullopt;
  return lastCheck_.error;
}

PublishOutcome SftpTarget::publish(const ArticleEntry& entry, const ArticleContent& article,
                                   PublishLedger& ledger, JobContext& ctx) {
  PublishOutcome outcome;
  const auto abort = [&ctx] { return ctx.stopRequested(); };
  const auto upload = [&](const std::string& path, const std::string& bytes) {
    return withRetry<SftpResult>(
        ctx, [&] { return sftpUpload(login_, path, bytes, abort); },
        [](const SftpResult& r) { return !r.ok && r.transient; });
  };
  // A text article keeps its folder; an HTML page's pictures sit in "img/" beside it.
  const std::size_t slash = entry.name.rfind('/');
  const std::string pictureFolder =
      entry.form == ArticleForm::Text ? entry.name.substr(0, slash + 1) : std::string("img/");

  for (const LocalPicture& picture : article.pictures) {
    ctx.checkStop();
    const std::string bytes = readFileBytes(picture.file);
    if (bytes.empty()) {
      outcome.error = "图片读不出来：" + picture.name;
      return outcome;
    }
    const std::string hash = md5Hex(bytes);
    const std::string path = remotePath(pictureFolder + picture.name);
    // A picture is skipped only when the same bytes were already put at this very path for this
    // target.
    if (const MediaRecord* known = ledger.findMedia(identity(), hash);
        known && known->address == path)
      continue;
    const SftpResult sent = upload(path, bytes);
    if (!sent.ok) {
      ctx.checkStop();
      outcome.error = "上传图片 " + picture.name + " 失败：" + sent.error;
      return outcome;
    }
    ledger.putMedia({identity(), hash, path, path});
    if (const Status saved = ledger.save(); !saved) {
      outcome.error = "无法写入发布记录：" + saved.error();
      return outcome;
    }
    ctx.checkStop();
  }

  ctx.checkStop();
  const std::string pagePath = remotePath(entry.name);
  const SftpResult sent = upload(pagePath, article.bytes);
  if (!sent.ok) {
    ctx.checkStop();
    outcome.error = "上传页面失败：" + sent.error;
    return outcome;
  }
  outcome.record = {identity(), entry.name, article.hash, pagePath, pagePath, localTimeNow(), {}};
  ledger.put(outcome.record);
  if (const Status saved = ledger.save(); !saved) {
    // The page record is dropped again, so the ledger in memory claims nothing that the saved file
    // lacks.
    ledger.forget(identity(), entry.name);
    outcome.error = "页面已上传到 " + pagePath + "，但无法写入发布记录：" + saved.error();
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace quillary
