#include "library/collection_job.hpp"

#include <string>
#include <system_error>

#include "library/material_library.hpp"
#include "support/file_util.hpp"
#include "support/json_document.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

constexpr std::size_t kMinTextBytes = 20;       // shorter joke texts are never stored
constexpr std::size_t kMinPictureBytes = 5024;  // smaller downloads are not pictures
constexpr std::string_view kCollectPath = "/api/getgif";

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

struct Reply {
  bool failed = false;  // no response at all, or an error status
  std::string body;
  std::string img;
};

Reply requestItem(JobContext& ctx, bool textMode) {
  HttpRequestOptions options = ctx.httpOptions();
  options.method = kHttpPost;
  options.bodyText = std::string("type=") + (textMode ? "duanzi" : "duanzigif") +
                     "&token=" + urlEncode(ctx.services().collectToken, true);
  const HttpResult result = fetchText(ctx.services().collectEndpoint + std::string(kCollectPath), options);
  ctx.checkStop();  // a reply that arrives after the stop is thrown away
  Reply reply;
  reply.failed = !result.ok2xx();
  JsonDocument doc;
  if (!result.text.empty() && doc.parse(result.text)) {
    reply.body = doc.getText("body");
    reply.img = doc.getText("img");
  }
  return reply;
}

enum class Outcome { Skipped, Stored, WriteFailed };

Outcome written(bool ok) { return ok ? Outcome::Stored : Outcome::WriteFailed; }

// Stores one joke text.
Outcome storeText(JobContext& ctx, const std::filesystem::path& folder, const std::string& body) {
  ctx.form().setText(ctl::CollectHint, "采集到数据：" + body + "\r\n2秒后继续");
  if (gbkLength(body) < kMinTextBytes) return Outcome::Skipped;
  const std::string gbk = toGbk(body);
  const auto target = folder / (itemKey(gbk) + ".txt");
  if (fileExists(target)) return Outcome::Skipped;
  // Lands only if no stop came first, decided in the same step as the stop itself.
  return written(ctx.commitFile(target, gbk));
}

// Downloads and stores one captioned picture.
Outcome storePicture(JobContext& ctx, const std::filesystem::path& folder, const std::string& body,
                  const std::string& img) {
  ctx.form().setText(ctl::CollectHint, "采集到数据：" + body + "\r\nimg:" + img + "\r\n2秒后继续");
  if (img.empty()) return Outcome::Skipped;
  const auto target = folder / (itemKey(toGbk(body)) + pictureExtensionFromUrl(img));
  if (fileExists(target)) return Outcome::Skipped;
  const HttpResult download = fetchBytes(img, ctx.httpOptions());
  ctx.checkStop();
  // An error page is not a picture, however long it is.
  if (!download.ok2xx() || download.body.size() < kMinPictureBytes) return Outcome::Skipped;
  return written(ctx.commitFile(target, pictureItemBytes(download.body, body, img)));
}

}  // namespace

void runCollection(JobContext& ctx) {
  if (!isHttpAddress(ctx.services().collectEndpoint)) {
    ctx.form().showMessage("采集地址必须以 http:// 或 https:// 开头：" + ctx.services().collectEndpoint);
    return;
  }
  const auto folder = ctx.runDir() / "gif";
  createFolderPath(folder);
  removeStaleTemporaries(folder);
  for (;;) {
    const Reply reply = requestItem(ctx, ctx.form().checked(ctl::CollectJokes));
    // The user may have switched the mode while the request was under way.
    const bool textMode = ctx.form().checked(ctl::CollectJokes);
    const Outcome outcome = textMode ? storeText(ctx, folder, reply.body)
                                     : storePicture(ctx, folder, reply.body, reply.img);
    if (outcome == Outcome::Stored) ctx.itemStored();
    if (outcome != Outcome::Skipped) {
      // Also after a failed write, so that a full disk does not spin the requests.
      ctx.waitFor(2, 1);
    } else if (reply.failed) {
      // A dead or refusing service (down, time-out, wrong token) would otherwise be
      // asked again at once, forever.
      ctx.waitFor(1, 1);
    }
  }
}

}  // namespace quillary
