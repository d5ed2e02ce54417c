/*
 * Wraps libcurl for the publishing targets. sendWebRequest runs one HTTP(S) call with the caller's
 * headers and a capped answer buffer. sftpUpload and sftpList set up an SFTP login with host-key
 * checking. Every entry point initialises libcurl once, configures an easy handle and hands it to
 * performStoppable, which polls the caller's stop hook between short waits. On SFTP, onHostKey
 * fills a HostKeyCheck during the transfer, and explainSftp then turns it and the curl code into
 * the user's SftpResult.
 */
#include "publish/publish_transfer.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "support/file_util.hpp"

namespace quillary {

namespace {

// Cap on an answer held in memory: 16 << 20 = 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxAnswerBytes = 16u << 20;

// curl_global_init must run before the first handle and is not thread-safe, so call_once lets
// every entry point call this first from any thread.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the list head, which is a new node on the first append, or null on
// failure while leaving the old list intact. Releasing and then resetting to the returned head
// keeps the list owned by exactly one pointer either way.
bool appendLine(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

struct Sink {
  std::string body;
  std::string headers;
  bool tooBig = false;
};

// Returning fewer bytes than offered makes libcurl fail the transfer with a write error. tooBig
// lets the caller report the real cause instead.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t len = size * count;
  if (sink->body.size() + len > kMaxAnswerBytes) {
    sink->tooBig = true;
    return 0;
  }
  sink->body.append(data, len);
  return len;
}

// A line starting with "HTTP/" opens a new response, such as an interim 100 or a redirect, so
// earlier lines are dropped and only the last response's headers remain.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t len = size * count;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) sink->headers.clear();
  sink->headers.append(line);
  return len;
}

struct Source {
  const std::string* bytes = nullptr;
  std::size_t pos = 0;
};

// Hands libcurl up to what it asked for, from pos onward, and returns 0 at the end, which ends the
// upload. Example: 10 bytes with 4-byte requests give 4, 4, 2, 0.
std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* source = static_cast<Source*>(user);
  const std::size_t n = std::min(size * count, source->bytes->size() - source->pos);
  std::copy_n(source->bytes->data() + source->pos, n, buffer);
  source->pos += n;
  return n;
}

// Runs the transfer through the multi interface so the stop hook is polled every
// 50 ms even while nothing moves.
CURLcode performStoppable(CURL* h, const std::function<bool()>& shouldAbort, bool& aborted) {
  aborted = false;
  // A stop that was already requested ends the call before any connection is opened.
  if (shouldAbort && shouldAbort()) {
    aborted = true;
    return CURLE_ABORTED_BY_CALLBACK;
  }
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode code = CURLE_OK;
  // Each round lets libcurl progress and collects a finished message, whose result becomes the
  // return code. It then checks the stop hook and waits at most 50 ms for socket activity. A
  // failing multi call is reported as CURLE_FAILED_INIT.
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    // A stop cuts the transfer off mid-way, even on a stalled connection. aborted is set so that
    // callers can tell it apart from a network failure.
    if (shouldAbort && shouldAbort()) {
      aborted = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  // The handle is detached before the multi handle is freed, so sendWebRequest can still read its
  // status with getinfo.
  curl_multi_remove_handle(multi.get(), h);
  return code;
}

// WebResponse::transient never retries these, since waiting does not change a certificate or
// handshake failure.
bool isTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

bool isNetworkFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_COULDNT_RESOLVE_HOST:
      return true;
    default:
      return false;
  }
}

// EVP_EncodeBlock writes 4 characters for every 3 bytes, plus a NUL, hence the +1. Example: 32
// bytes give 4*((32+2)/3) = 44 characters ending in one '='; without padding, 43 remain.
std::string base64(const unsigned char* data, std::size_t size, bool pad) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  if (!pad) {
    while (!out.empty() && out.back() == '=') out.pop_back();
  }
  return out;
}

// "SHA256:" and the unpadded base64 of the key blob's digest, as OpenSSH shows it.
std::string fingerprintOf(std::string_view blob) {
  // Returns empty if hashing fails, and an empty fingerprint never matches an accepted one in
  // onHostKey.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(blob.data(), blob.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return "SHA256:" + base64(digest, size, false);
}

// The key's type name is the first string of its wire form ("ssh-ed25519", ...).
std::string keyTypeOf(std::string_view blob) {
  // Reads the 4-byte big-endian length prefix. A length of 0, over 64, or past the blob's end
  // gives empty, and storeHostKey then writes nothing.
  if (blob.size() < 4) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
  const std::size_t len =
      (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
  if (len == 0 || len > 64 || 4 + len > blob.size()) return {};
  return std::string(blob.substr(4, len));
}

// Shared by the setup code and onHostKey through CURLOPT_SSH_KEYDATA; explainSftp reads it once
// the transfer is over.
struct HostKeyCheck {
  const SftpLogin* login = nullptr;
  HostKeyState state = HostKeyState::Unchecked;
  std::string fingerprint;
  bool storeFailed = false;
};

// known_hosts names a host on another port than 22 as "[host]:port".
std::string knownHostName(const SftpLogin& login) {
  if (login.port == 22) return login.host;
  return "[" + login.host + "]:" + std::to_string(login.port);
}

// Appends one known_hosts line (host, key type, padded base64 of the blob), first adding a newline
// if the file lacks a final one. It then rewrites the whole file through atomicWrite after making
// its folder.
bool storeHostKey(const SftpLogin& login, std::string_view blob) {
  const std::string type = keyTypeOf(blob);
  if (type.empty()) return false;
  const auto file = pathFromUtf8(login.knownHostsFile);
  std::string text = readFileBytes(file);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += knownHostName(login) + " " + type + " " +
          base64(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), true) + "\n";
  return createFolderPath(file.parent_path()) && atomicWrite(file, text);
}

// found is the key the server offered, and match is libcurl's comparison of it with
// knownHostsFile. A known key passes and a changed key is refused. Any other outcome passes only
// when the fingerprint equals the one the user accepted and the key was written to the file.
int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user) {
  auto* check = static_cast<HostKeyCheck*>(user);
  if (found && found->len > 0)
    check->fingerprint = fingerprintOf(std::string_view(found->key, found->len));
  switch (match) {
    case CURLKHMATCH_OK:
      check->state = HostKeyState::Known;
      return CURLKHSTAT_FINE;
    case CURLKHMATCH_MISMATCH:
      check->state = HostKeyState::Changed;
      return CURLKHSTAT_REJECT;
    default:
      check->state = HostKeyState::New;
      if (!check->fingerprint.empty() && check->fingerprint == check->login->acceptedFingerprint) {
        if (storeHostKey(*check->login, std::string_view(found->key, found->len))) {
          check->state = HostKeyState::Known;
          return CURLKHSTAT_FINE;
        }
        // With storeFailed set, explainSftp reports the write failure instead of asking the user
        // again to accept the key.
        check->storeFailed = true;
      }
      return CURLKHSTAT_REJECT;
  }
}

// Percent-encodes each segment of a remote path, keeping the slashes.
std::string encodePath(CURL* h, const std::string& path) {
  // Escapes each segment on its own so the slashes survive. Example: "/pub/my dir/a.html" gives
  // "/pub/my%20dir/a.html". A trailing slash leaves an empty last segment, so "a/" stays "a/".
  std::string out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string segment = path.substr(pos, slash - pos);
    char* escaped = curl_easy_escape(h, segment.c_str(), static_cast<int>(segment.size()));
    if (escaped) {
      out += escaped;
      curl_free(escaped);
    }
    if (slash < path.size()) out += '/';
    pos = slash + 1;
  }
  return out;
}

// A host containing a colon is an IPv6 literal and needs brackets. A relative path is placed under
// the login's home with libcurl's "/~/" prefix.
std::string sftpUrl(CURL* h, const SftpLogin& login, const std::string& path) {
  std::string host = login.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  const std::string absolute = path.starts_with('/') ? path : "/~/" + path;
  return "sftp://" + host + ":" + std::to_string(login.port) + encodePath(h, absolute);
}

// Connecting may take 20 s, and a transfer moving under 1 byte/s for 60 s is dropped. Without
// keyFile, password and keyboard-interactive login are offered. With a keyFile, only public-key
// login is offered, and password serves as the key's passphrase.
void setLogin(CURL* h, const SftpLogin& login, HostKeyCheck& check) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_USERNAME, login.user.c_str());
  if (login.keyFile.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    curl_easy_setopt(h, CURLOPT_PASSWORD, login.password.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
    curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, login.keyFile.c_str());
    std::error_code ec;
    const std::string pub = login.keyFile + ".pub";
    // Without the public half beside it, libssh2 derives it from the private key.
    curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE,
                     std::filesystem::exists(pathFromUtf8(pub), ec) ? pub.c_str() : "");
    if (!login.password.empty()) curl_easy_setopt(h, CURLOPT_KEYPASSWD, login.password.c_str());
  }
  // The callback receives check's address, so check must outlive the transfer; both callers keep
  // it beside the handle.
  curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, login.knownHostsFile.c_str());
  curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &onHostKey);
  curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &check);
}

// The order of the cases matters. A stop wins over everything, and success over any host-key note.
// Host-key states come before the curl code because a refused key leaves the code itself silent on
// why.
void explainSftp(SftpResult& result, CURLcode code, const HostKeyCheck& check, bool aborted) {
  result.hostKey = check.state;
  result.fingerprint = check.fingerprint;
  if (aborted) {
    result.aborted = true;
    result.error = "已停止";
    return;
  }
  if (code == CURLE_OK) {
    result.ok = true;
    return;
  }
  if (check.state == HostKeyState::Changed) {
    result.error = "服务器的主机密钥变了（现在是 " + check.fingerprint +
                   "），可能有人冒充服务器，已停止。确认服务器确实换了密钥后，请从 "
                   "data/known_hosts 删除旧的记录再测试连接。";
  } else if (check.storeFailed) {
    result.error = "无法把主机密钥写入 data/known_hosts";
  } else if (check.state == HostKeyState::New) {
    result.error = "第一次连接这台服务器，主机密钥指纹是 " + check.fingerprint +
                   "。请确认它是您的服务器，然后勾选“接受新的主机密钥”并点“测试连接”。";
  } else if (code == CURLE_LOGIN_DENIED) {
    result.error = "登录被拒绝：用户名、密码或私钥不对";
  } else if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_QUOTE_ERROR ||
             code == CURLE_UPLOAD_FAILED) {
    result.error = "服务器拒绝了写入：请检查远程目录是否存在、是否有写权限（" +
                   std::string(curl_easy_strerror(code)) + "）";
  } else if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    result.error = "远程目录不存在";
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
    result.error =
        "连接不上服务器，请检查主机和端口（" + std::string(curl_easy_strerror(code)) + "）";
    // A failed connect or host lookup is always marked as worth retrying. Other codes are retried
    // only when isNetworkFailure says so.
    result.transient = true;
  } else {
    result.error = "SFTP 失败：" + std::string(curl_easy_strerror(code));
    result.transient = isNetworkFailure(code);
  }
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A quoted argument of a quote command (paths may hold spaces).
std::string quoted(const std::string& path) {
  const std::string absolute = path.starts_with('/') ? path : "/~/" + path;
  return "\"" + absolute + "\"";
}

}  // namespace

// Example: curlCode 0 with status 503 is transient, while 404 is not.
bool WebResponse::transient() const {
  if (aborted || tlsFailed) return false;
  if (curlCode != 0) return isNetworkFailure(static_cast<CURLcode>(curlCode));
  return status >= 500 || status == 429 || status == 408;
}

// A bad header fails before any connection. Otherwise, whatever status, body and headers arrived
// are returned, even when the transfer failed.
WebResponse sendWebRequest(const WebRequest& request) {
  WebResponse response;
  initCurlOnce();
  Easy easy(curl_easy_init());
  if (!easy) {
    response.curlCode = CURLE_FAILED_INIT;
    response.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return response;
  }
  CURL* h = easy.get();
  Slist headers;
  for (const std::string& line : request.headers) {
    // A header containing CR or LF would split into extra header lines, so it is refused.
    if (line.find_first_of("\r\n") != std::string::npos || !appendLine(headers, line)) {
      response.curlCode = CURLE_BAD_FUNCTION_ARGUMENT;
      response.error = "bad header";
      return response;
    }
  }
  // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" with larger bodies and
  // waiting for the interim answer.
  appendLine(headers, "Expect:");
  Sink sink;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects of a REST call would turn a POST into a GET; a site that moved is reported.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillary");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  // A POST sends its body even when it is empty. Any other method with a body also sends it, as
  // POST unless CUSTOMREQUEST below renames the verb. Example: DELETE with no body sends none.
  if (request.method == "POST" || !request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method != "GET" && request.method != "POST") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  bool aborted = false;
  const CURLcode code = performStoppable(h, request.shouldAbort, aborted);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  response.body = std::move(sink.body);
  response.headers = std::move(sink.headers);
  response.aborted = aborted;
  if (code != CURLE_OK) {
    response.curlCode = code;
    // An answer over the cap shows up as a libcurl write error, so tooBig replaces that message.
    response.error = sink.tooBig ? "answer too large" : curl_easy_strerror(code);
    response.tlsFailed = isTlsFailure(code);
  }
  return response;
}

SftpResult sftpUpload(const SftpLogin& login, const std::string& remotePath,
                      const std::string& bytes, const std::function<bool()>& shouldAbort) {
  SftpResult result;
  initCurlOnce();
  Easy easy(curl_easy_init());
  if (!easy) {
    result.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  CURL* h = easy.get();
  HostKeyCheck check{&login, HostKeyState::Unchecked, {}, false};
  setLogin(h, login, check);
  // The temporary name starts with a dot, so a site's listing and web server skip it.
  const std::string folder = folderOf(remotePath);
  const std::string name = remotePath.substr(folder.size());
  // Example: "site/img/a.png" is staged as "site/img/.quillary-a.png.part".
  const std::string staging = folder + ".quillary-" + name + ".part";
  const std::string url = sftpUrl(h, login, staging);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
  Source source{&bytes};
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &source);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  // SFTP's rename does not replace a file: the old one goes first ("*": missing is fine).
  Slist after;
  appendLine(after, "*rm " + quoted(remotePath));
  appendLine(after, "rename " + quoted(staging) + " " + quoted(remotePath));
  // The post-quote commands run only after the upload succeeded. A failed rename makes the whole
  // call fail, and explainSftp words that as a refused write.
  curl_easy_setopt(h, CURLOPT_POSTQUOTE, after.get());
  bool aborted = false;
  const CURLcode code = performStoppable(h, shouldAbort, aborted);
  explainSftp(result, code, check, aborted);
  return result;
}

// libcurl lists a directory only when the URL ends in '/', hence the slash added below.
SftpResult sftpList(const SftpLogin& login, const std::string& remoteFolder,
                    const std::function<bool()>& shouldAbort) {
  SftpResult result;
  initCurlOnce();
  Easy easy(curl_easy_init());
  if (!easy) {
    result.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  CURL* h = easy.get();
  HostKeyCheck check{&login, HostKeyState::Unchecked, {}, false};
  setLogin(h, login, check);
  std::string folder = remoteFolder;
  if (!folder.ends_with('/')) folder += '/';
  const std::string url = sftpUrl(h, login, folder);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
  Sink sink;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  bool aborted = false;
  const CURLcode code = performStoppable(h, shouldAbort, aborted);
  explainSftp(result, code, check, aborted);
  if (result.ok) result.listing = std::move(sink.body);
  return result;
}

}  // namespace quillary
