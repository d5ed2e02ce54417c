#include "library/collection_job.hpp"

#include <string>
#include <system_error>

#include "library/material_library.hpp"
#include "library/near_duplicate_gate.hpp"
#include "support/file_util.hpp"
#include "support/json_document.hpp"
#include "support/text_codec.hpp"

namespace quillary {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMinTextBytes = 20;       // shorter joke texts are never stored
constexpr std::size_t kMinPictureBytes = 5024;  // smaller downloads are not pictures
constexpr std::string_view kCollectPath = "/api/getgif";

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A request that got no whole, successful answer: no response, an error status
// (whatever its body says), or a transfer that broke off.
bool requestFailed(const HttpResult& result) {
  return !result.ok2xx() || !result.errorText.empty();
}

struct Reply {
  bool failed = false;  // see requestFailed, or a body that is not JSON
  std::string body;
  std::string img;
};

Reply requestItem(JobContext& ctx, bool textMode) {
  HttpRequestOptions options = ctx.httpOptions();
  options.method = HttpMethod::Post;
  options.bodyText = std::string("type=") + (textMode ? "duanzi" : "duanzigif") +
                     "&token=" + urlEncode(ctx.services().collectToken, true);
  const HttpResult result =
      fetchText(ctx.services().collectEndpoint + std::string(kCollectPath), options);
  ctx.checkStop();  // a reply that arrives after the stop is thrown away
  Reply reply;
  JsonDocument doc;
  // An error page is never an item, even when it is JSON with a "body".
  reply.failed = requestFailed(result) || !doc.parse(result.text);
  if (!reply.failed) {
    reply.body = doc.getText("body");
    reply.img = doc.getText("img");
  }
  return reply;
}

enum class Outcome { Skipped, Stored, DownloadFailed };

// Ends the run with the reason on the label: a library that cannot be written
// (a full disk) would otherwise be asked to, again and again.
[[noreturn]] void writeFailed(JobContext& ctx, const Status& written) {
  const std::string text = "保存失败：" + written.error() + "\r\n采集已停止";
  ctx.form().setText(ctl::CollectHint, text);
  throw JobFailed(text);
}

void requireWritten(JobContext& ctx, const Status& written) {
  if (!written) writeFailed(ctx, written);
}

// Stores one joke text.
Outcome storeText(JobContext& ctx, NearDuplicateGate& gate, const std::filesystem::path& folder,
                  const std::string& body) {
  ctx.form().setText(ctl::CollectHint, "采集到数据：" + body + "\r\n2秒后继续");
  if (gbkLength(body) < kMinTextBytes) return Outcome::Skipped;
  const TextItem item = textItem(folder, body);
  if (fileExists(item.path)) return Outcome::Skipped;
  if (gate.rejectsText(body, body)) return Outcome::Skipped;
  // Lands only if no stop came first, decided in the same step as the stop itself.
  requireWritten(ctx, ctx.commitFile(item.path, item.bytes));
  gate.stored(item.path);
  return Outcome::Stored;
}

// Downloads and stores one captioned picture.
Outcome storePicture(JobContext& ctx, NearDuplicateGate& gate, const std::filesystem::path& folder,
                     const std::string& body, const std::string& img) {
  ctx.form().setText(ctl::CollectHint, "采集到数据：" + body + "\r\nimg:" + img + "\r\n2秒后继续");
  if (img.empty()) return Outcome::Skipped;
  const auto target = folder / (itemKey(toGbk(body)) + pictureExtensionFromUrl(img));
  if (fileExists(target)) return Outcome::Skipped;
  const HttpResult download = fetchBytes(img, ctx.httpOptions());
  ctx.checkStop();
  // An error page is not a picture, however long it is.
  if (requestFailed(download)) return Outcome::DownloadFailed;
  if (download.body.size() < kMinPictureBytes) return Outcome::Skipped;
  if (gate.rejectsPicture(download.body, body, body)) return Outcome::Skipped;
  requireWritten(ctx, ctx.commitFile(target, pictureItemBytes(download.body, body, img)));
  gate.stored(target);
  return Outcome::Stored;
}

}  // namespace

void runCollection(JobContext& ctx) {
  if (!isHttpAddress(ctx.services().collectEndpoint)) {
    ctx.form().showMessage("采集地址必须以 http:// 或 https:// 开头：" +
                           ctx.services().collectEndpoint);
    return;
  }
  const auto folder = ctx.runDir() / "gif";
  if (Status made = createFolderPath(folder); !made) writeFailed(ctx, made);
  removeStaleTemporaries(folder);
  NearDuplicateGate nearDuplicates(ctx, folder, ctl::CollectHint);
  for (;;) {
    const Reply reply = requestItem(ctx, ctx.form().checked(ctl::CollectJokes));
    // The user may have switched the mode while the request was under way.
    const bool textMode = ctx.form().checked(ctl::CollectJokes);
    const Outcome outcome = textMode
                                ? storeText(ctx, nearDuplicates, folder, reply.body)
                                : storePicture(ctx, nearDuplicates, folder, reply.body, reply.img);
    if (outcome == Outcome::Stored) {
      ctx.itemStored();
      ctx.waitFor(2s);
    } else if (reply.failed || outcome == Outcome::DownloadFailed) {
      // A dead or broken service (down, time-out, wrong token, error pages) would
      // otherwise be asked again at once, forever.
      ctx.waitFor(1s);
    }
  }
}

}  // namespace quillary
