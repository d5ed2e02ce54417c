/*
 * Publishes articles to a WordPress site through its REST API, signing every call with Basic auth
 * from the user and application password. check and publish both start with findApi, which keeps
 * the first route form that serves wp/v2. publish then resolves the category and tags to ids once
 * per target, uploads pictures not yet in the ledger, and points the body's picture sources at the
 * site's addresses. It creates the post as a draft, published or scheduled post, records every
 * change in the ledger at once, and deletes a post that cannot be recorded.
 */
#include "publish/wordpress_target.hpp"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

using nlohmann::json;

// Never throws: bad text yields a discarded value, which is neither object nor array, so every
// caller's type check turns it away.
json parseJson(const std::string& text) { return json::parse(text, nullptr, false); }

// Invalid UTF-8 in a title or body is replaced rather than thrown on.
std::string dumpJson(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Padded base64 for the Authorization header; the +1 makes room for the NUL that EVP_EncodeBlock
// writes.
std::string base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

// The type comes from the extension alone; anything unrecognised, such as ".jpg", is sent as JPEG.
std::string mimeTypeOf(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.ends_with(".gif")) return "image/gif";
  if (lower.ends_with(".png")) return "image/png";
  if (lower.ends_with(".webp")) return "image/webp";
  if (lower.ends_with(".bmp")) return "image/bmp";
  return "image/jpeg";
}

std::string extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? ".jpg" : std::string(name.substr(dot));
}

// A file name WordPress keeps as it is: ASCII only, otherwise the picture's hash.
std::string uploadName(const LocalPicture& picture, const std::string& hash) {
  // A non-ASCII byte, control character, quote or backslash makes the name hash plus extension
  // instead. Example: a name holding Chinese characters and ending ".png" is sent as the md5
  // followed by ".png".
  for (unsigned char c : picture.name) {
    if (c >= 0x80 || c == '"' || c == '\\' || c < 0x20) return hash + extensionOf(picture.name);
  }
  return picture.name;
}

// Returns 0 when the id is missing or not an integer; callers treat 0 and below as no id.
long long idOf(const json& j) {
  const auto it = j.find("id");
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::string textOf(const json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "YYYY-MM-DD HH:MM[:SS]" (or with "T") to seconds of a calendar without time zone.
std::optional<long long> parseSiteTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  // Six fields at least, so the seconds are optional; the date and time must be joined by a space
  // or 'T'.
  const int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
  if (n < 6 || (sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59 || s > 59 || y < 1970) {
    return std::nullopt;
  }
  // timegm reads the wall time as UTC, which gives plain calendar arithmetic with no zone or
  // daylight shift; formatSiteTime undoes it with gmtime_r.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<long long>(timegm(&tm));
}

std::string formatSiteTime(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  return buffer;
}

// localtime_r splits now into local fields and timegm reads them back without a zone, so the
// result compares directly with parseSiteTime values.
long long localNowAsSiteSeconds() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<long long>(timegm(&local));
}

// True only for a 2xx JSON object whose namespaces array lists "wp/v2"; an ordinary web page fails
// the parse.
bool hasWpV2(const WebResponse& r) {
  if (!r.ok()) return false;
  const json j = parseJson(r.body);
  if (!j.is_object()) return false;
  const auto ns = j.find("namespaces");
  if (ns == j.end() || !ns->is_array()) return false;
  for (const json& n : *ns) {
    if (n.is_string() && n.get<std::string>() == "wp/v2") return true;
  }
  return false;
}

}  // namespace

// The checks go from the transport up: a stop, then TLS, then any other curl failure. Only when an
// HTTP answer exists are WordPress's code and message read from the body.
std::string explainWordPressFailure(const WebResponse& r) {
  if (r.aborted) return "已停止";
  if (r.tlsFailed)
    return "HTTPS 证书或加密连接出错（" + r.error + "），请检查网站的证书是否有效、地址是否写对";
  if (r.curlCode != 0) return "连接网站失败（" + r.error + "），请检查网站地址和网络";
  const json j = parseJson(r.body);
  const std::string code = j.is_object() ? textOf(j, "code") : std::string();
  const std::string message = j.is_object() ? textOf(j, "message") : std::string();
  switch (r.status) {
    case 401:
      if (code == "incorrect_password" || code == "invalid_username") {
        return "用户名或应用程序密码不对（401）：请在 WordPress 用户资料页重新创建应用程序密码";
      }
      if (code == "application_passwords_disabled") return "这个网站关闭了应用程序密码（401）";
      // WordPress answers a wrong password and a missing login alike.
      return "登录失败（401）：用户名或应用程序密码不对；如果确认无误，很可能是主机或防火墙去掉了 "
             "Authorization 请求头，请让主机放行它（例如在 .htaccess 里转发 HTTP_AUTHORIZATION）";
    case 403:
      return "没有权限（403）：该用户不能发文章或上传媒体，或者安全插件拦截了 REST API" +
             (message.empty() ? std::string() : "（" + message + "）");
    case 404:
      return "找不到 WordPress 的 REST API（404）：请检查网站地址，或 REST API 是否被插件关闭";
    case 413:
      return "图片太大，网站拒收（413）：请调大主机的上传大小限制";
    default:
      break;
  }
  std::string text = "网站返回 " + std::to_string(r.status);
  if (!message.empty()) text += "：" + message;
  return text;
}

// Example: siteUrl S, route "/wp/v2/posts" and query "a=1" give S + "/wp-json/wp/v2/posts?a=1", or
// S + "/?rest_route=/wp/v2/posts&a=1" with plain links.
std::string WordPressTarget::routeUrl(const std::string& route, const std::string& query) const {
  if (plainLinks_) return s_.siteUrl + "/?rest_route=" + route + (query.empty() ? "" : "&" + query);
  return s_.siteUrl + "/wp-json" + route + (query.empty() ? "" : "?" + query);
}

// headers is taken by value so that the Authorization and Accept lines can be added to the
// caller's list.
WebResponse WordPressTarget::call(const std::string& method, const std::string& route,
                                  const std::string& query, std::vector<std::string> headers,
                                  const std::string& body, const std::function<bool()>& shouldAbort,
                                  int timeoutSeconds) const {
  WebRequest request;
  request.method = method;
  request.url = routeUrl(route, query);
  headers.push_back("Authorization: Basic " + base64(s_.user + ":" + s_.appPassword));
  headers.push_back("Accept: application/json");
  request.headers = std::move(headers);
  request.body = body;
  request.shouldAbort = shouldAbort;
  request.timeoutSeconds = timeoutSeconds;
  return sendWebRequest(request);
}

// The REST API lives under "/wp-json/" with pretty links, and answers "?rest_route="
// always; the first that answers with the wp/v2 namespace is used.
std::optional<std::string> WordPressTarget::findApi(const std::function<bool()>& shouldAbort) {
  // Once the API is found, later calls return at once; each try sets plainLinks_ so that routeUrl
  // builds that form.
  if (apiFound_) return std::nullopt;
  WebResponse last;
  for (bool plain : {false, true}) {
    plainLinks_ = plain;
    WebRequest request;
    request.url = routeUrl("/");
    request.shouldAbort = shouldAbort;
    request.timeoutSeconds = 30;
    last = sendWebRequest(request);
    if (hasWpV2(last)) {
      apiFound_ = true;
      return std::nullopt;
    }
    // A stop or transport failure ends the search, since the other form would meet the same.
    if (last.aborted || last.curlCode != 0) return explainWordPressFailure(last);
  }
  // Neither form served wp/v2, so apiFound_ stays false and the next call searches again. A 2xx,
  // 404 or redirect means no API at this address.
  plainLinks_ = false;
  if (last.ok() || last.status == 404 || (last.status >= 300 && last.status < 400)) {
    return "这个地址上找不到 WordPress 的 REST API：请检查网站地址，或 REST API 是否被插件关闭（" +
           std::to_string(last.status) + "）";
  }
  return explainWordPressFailure(last);
}

std::optional<std::string> WordPressTarget::check(const std::function<bool()>& shouldAbort) {
  if (auto failed = findApi(shouldAbort)) return failed;
  // users/me answers only a logged-in user, so a 2xx proves the application password.
  const WebResponse me = call("GET", "/wp/v2/users/me", "context=edit", {}, {}, shouldAbort, 30);
  if (!me.ok()) return explainWordPressFailure(me);
  return std::nullopt;
}

// Searches up to 100 matches and takes a name equal to the wanted one either as written or as
// escapePublishedHtml renders it; otherwise the term is created.
std::optional<long long> WordPressTarget::termId(const std::string& kind, const std::string& name,
                                                 JobContext& ctx, std::string& error) {
  const auto abort = [&ctx] { return ctx.stopRequested(); };
  const std::string route = "/wp/v2/" + kind;
  const auto isTransient = [](const WebResponse& r) { return r.transient(); };
  const WebResponse found = withRetry<WebResponse>(
      ctx,
      [&] {
        return call("GET", route, "per_page=100&search=" + urlEncode(name, true), {}, {}, abort);
      },
      isTransient);
  // A stop requested during the search's retries is honoured here, before anything is created.
  ctx.checkStop();
  if (!found.ok()) {
    error = explainWordPressFailure(found);
    return std::nullopt;
  }
  const json list = parseJson(found.body);
  if (list.is_array()) {
    for (const json& term : list) {
      const std::string termName = textOf(term, "name");
      if (termName == name || termName == escapePublishedHtml(name)) return idOf(term);
    }
  }
  const WebResponse made = withRetry<WebResponse>(
      ctx,
      [&] {
        return call("POST", route, {}, {"Content-Type: application/json"},
                    dumpJson({{"name", name}}), abort);
      },
      isTransient);
  ctx.checkStop();
  const json answer = parseJson(made.body);
  if (made.ok() && idOf(answer) > 0) return idOf(answer);
  // Made meanwhile by someone else: WordPress names the existing one.
  if (answer.is_object() && textOf(answer, "code") == "term_exists") {
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_object()) {
      const auto tid = data->find("term_id");
      if (tid != data->end() && tid->is_number_integer()) return tid->get<long long>();
    }
  }
  error = "无法创建" + std::string(kind == "tags" ? "标签" : "分类") + "“" + name + "”：" +
          explainWordPressFailure(made);
  return std::nullopt;
}

// Runs once per target: ids go to categoryId_ and tagIds_, and termsResolved_ is set only after
// every term succeeded.
std::optional<std::string> WordPressTarget::resolveTerms(JobContext& ctx) {
  if (termsResolved_) return std::nullopt;
  std::string error;
  if (!s_.category.empty()) {
    categoryId_ = termId("categories", s_.category, ctx, error);
    if (!categoryId_) return error;
  }
  for (const std::string& tag : s_.tags) {
    const auto id = termId("tags", tag, ctx, error);
    if (!id) return error;
    tagIds_.push_back(*id);
  }
  termsResolved_ = true;
  return std::nullopt;
}

// Each scheduled post goes interval after the one before, and lastSlot_ continues the series
// within a run. The first slot is scheduleStart, or now plus the interval when that is empty. It
// moves later when this site's last scheduled post in the ledger plus the interval is later.
// Example: interval 60, start 09:00 and a ledger's last slot at 10:00 give 11:00.
std::string WordPressTarget::nextScheduleSlot(const PublishLedger& ledger) {
  const long long interval = static_cast<long long>(s_.intervalMinutes) * 60;
  // lastSlot_ only ever holds formatSiteTime output, which parseSiteTime reads back.
  if (!lastSlot_.empty()) return formatSiteTime(*parseSiteTime(lastSlot_) + interval);
  long long slot = s_.scheduleStart.empty()
                       ? localNowAsSiteSeconds() + interval
                       : parseSiteTime(s_.scheduleStart).value_or(localNowAsSiteSeconds());
  // A later run goes on after the posts an earlier run already scheduled.
  if (const auto last = parseSiteTime(ledger.lastScheduled(identity()));
      last && *last + interval > slot) {
    slot = *last + interval;
  }
  return formatSiteTime(slot);
}

PublishOutcome WordPressTarget::publish(const ArticleEntry& entry, const ArticleContent& article,
                                        PublishLedger& ledger, JobContext& ctx) {
  PublishOutcome outcome;
  const auto abort = [&ctx] { return ctx.stopRequested(); };
  const auto isTransient = [](const WebResponse& r) { return r.transient(); };
  // findApi and resolveTerms keep their results, so only the first article pays for them.
  if (auto failed = findApi(abort)) {
    ctx.checkStop();
    outcome.error = *failed;
    return outcome;
  }
  if (auto failed = resolveTerms(ctx)) {
    outcome.error = *failed;
    return outcome;
  }

  // Pictures first, each once per site: a post never goes out pointing at a missing one.
  std::vector<std::pair<std::string, std::string>> sources;
  long long featured = 0;
  for (const LocalPicture& picture : article.pictures) {
    ctx.checkStop();
    const std::string bytes = readFileBytes(picture.file);
    if (bytes.empty()) {
      outcome.error = "图片读不出来：" + picture.name;
      return outcome;
    }
    const std::string hash = md5Hex(bytes);
    // A picture already in the ledger for this site is reused with its recorded address, without
    // uploading.
    const MediaRecord* known = ledger.findMedia(identity(), hash);
    MediaRecord media;
    if (known) {
      media = *known;
    } else {
      const std::string name = uploadName(picture, hash);
      const WebResponse up = withRetry<WebResponse>(
          ctx,
          [&] {
            return call("POST", "/wp/v2/media", {},
                        {"Content-Type: " + mimeTypeOf(name),
                         "Content-Disposition: attachment; filename=\"" + name + "\""},
                        bytes, abort, 120);
          },
          isTransient);
      const json answer = parseJson(up.body);
      // Besides a 2xx, both a positive id and a source URL are needed, since the body must point
      // at the picture.
      if (!up.ok() || idOf(answer) <= 0 || textOf(answer, "source_url").empty()) {
        ctx.checkStop();
        outcome.error = "上传图片 " + picture.name + " 失败：" + explainWordPressFailure(up);
        return outcome;
      }
      // A picture that made it up is recorded even when a stop came meanwhile.
      media = {identity(), hash, std::to_string(idOf(answer)), textOf(answer, "source_url")};
      ledger.putMedia(media);
      if (const Status saved = ledger.save(); !saved) {
        outcome.error = "无法写入发布记录：" + saved.error();
        return outcome;
      }
      ctx.checkStop();
    }
    // The first picture becomes the featured image; remoteId holds its WordPress id as text.
    if (featured == 0) featured = std::atoll(media.remoteId.c_str());
    sources.emplace_back(picture.reference, media.address);
  }

  // Scheduled maps to WordPress's "future" status, which takes the date set below.
  json post = {{"title", article.title},
               {"content", replacePictureSources(article.bodyHtml, sources)},
               {"status", s_.status == WordPressStatus::Draft     ? "draft"
                          : s_.status == WordPressStatus::Publish ? "publish"
                                                                  : "future"}};
  std::string slot;
  if (s_.status == WordPressStatus::Scheduled) {
    slot = nextScheduleSlot(ledger);
    post["date"] = slot;
  }
  if (categoryId_) post["categories"] = json::array({*categoryId_});
  if (!tagIds_.empty()) post["tags"] = tagIds_;
  if (featured > 0) post["featured_media"] = featured;

  // The last moment a stop keeps the article off the site. The post request itself
  // runs to its end, so its result is known and recorded: never a post we lost track of.
  ctx.checkStop();
  const WebResponse made = withRetry<WebResponse>(
      ctx,
      [&] {
        return call("POST", "/wp/v2/posts", {}, {"Content-Type: application/json"}, dumpJson(post),
                    {});
      },
      // Only where the site surely made nothing: no connection at all, or "busy".
      [](const WebResponse& r) { return r.curlCode == 7 || r.status == 429 || r.status == 503; });
  const json answer = parseJson(made.body);
  const long long id = idOf(answer);
  // curlCode 7 (CURLE_COULDNT_CONNECT) means nothing reached the site. Any other curl failure may
  // have struck after the site made the post, hence the message asking the user to check the site.
  if (!made.ok() || id <= 0) {
    outcome.error = made.curlCode != 0 && made.curlCode != 7
                        ? "不确定文章是否已发出（" + made.error + "），请到网站后台检查后再发布"
                        : "发表文章失败：" + explainWordPressFailure(made);
    return outcome;
  }
  outcome.record = {
      identity(),     entry.name, article.hash, std::to_string(id), textOf(answer, "link"),
      localTimeNow(), slot};
  ledger.put(outcome.record);
  if (const Status saved = ledger.save(); !saved) {
    // Unrecorded, the next run would post it again: take it back off the site.
    ledger.forget(identity(), entry.name);
    // force=true bypasses the trash, and the call has no stop hook, so a stop cannot cut it short.
    const WebResponse undone =
        call("DELETE", "/wp/v2/posts/" + std::to_string(id), "force=true", {}, {}, {}, 30);
    outcome.error =
        "无法写入发布记录（" + saved.error() + "）" +
        (undone.ok() ? "，已把刚发的文章从网站删除"
                     : "；文章已在网站上（编号 " + std::to_string(id) + "），请手动检查");
    return outcome;
  }
  // lastSlot_ moves on only once the post is recorded, so a failed post's slot goes to the next
  // article.
  if (!slot.empty()) lastSlot_ = slot;
  outcome.ok = true;
  return outcome;
}

}  // namespace quillary
