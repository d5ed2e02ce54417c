#pragma once
// libcurl for the publishing targets: REST requests with the headers a site's API
// needs, and SFTP uploads that land under a temporary name and are renamed into
// place. Both poll a stop hook while they run and carry libcurl's reason on failure.
// (The general HttpClient keeps the fixed header sets of the material service.)
#include <functional>
#include <string>
#include <vector>

namespace quillary {

struct WebRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value", no line breaks
  std::string body;                  // sent when not empty (or for POST)
  int timeoutSeconds = 60;
  std::function<bool()> shouldAbort;  // true ends the transfer at once
};

struct WebResponse {
  int status = 0;  // 0: no answer
  std::string body;
  std::string headers;  // the last response's header lines
  int curlCode = 0;     // 0: the transfer itself worked
  std::string error;    // libcurl's own words when curlCode != 0
  bool aborted = false;
  bool tlsFailed = false;  // certificate or handshake failure
  bool ok() const { return curlCode == 0 && status >= 200 && status < 300; }
  // Worth another try: no answer for a network reason, a server error, or "too many requests".
  bool transient() const;
};

WebResponse sendWebRequest(const WebRequest& request);

// One SFTP server as the user set it up. knownHostsFile holds the accepted host keys
// (OpenSSH format); a key not in it is refused unless it is acceptedFingerprint,
// which is then added.
struct SftpLogin {
  std::string host;
  int port = 22;
  std::string user;
  std::string password;  // or the private key's passphrase when keyFile is set
  std::string keyFile;   // private key; empty: password login
  std::string knownHostsFile;
  std::string acceptedFingerprint;
};

enum class HostKeyState { Unchecked, Known, New, Changed };

struct SftpResult {
  bool ok = false;
  bool aborted = false;
  bool transient = false;  // a network failure worth another try
  std::string error;       // why it failed, in words for the user
  HostKeyState hostKey = HostKeyState::Unchecked;
  std::string fingerprint;  // the server's key as "SHA256:..." when it was seen
  std::string listing;      // sftpList: the folder's names, one a line
};

// Uploads bytes to remotePath: first to a temporary name in the same folder, then
// renamed over remotePath, so a reader never meets half a file. Missing folders are made.
SftpResult sftpUpload(const SftpLogin& login, const std::string& remotePath,
                      const std::string& bytes, const std::function<bool()>& shouldAbort);
// Lists a remote folder: the connection test.
SftpResult sftpList(const SftpLogin& login, const std::string& remoteFolder,
                    const std::function<bool()>& shouldAbort);

}  // namespace quillary
