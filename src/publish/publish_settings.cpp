/*
 * Builds the publish target from the form: an SFTP target when the SFTP option is checked,
 * otherwise WordPress. Each builder trims its fields and validates them in a fixed order. On the
 * first problem it sets reason and returns null, so the user sees one message at a time.
 * knownHostsPath places the SFTP host key file under runDir/data.
 */
#include "publish/publish_settings.hpp"

#include <cstdlib>

#include "publish/sftp_target.hpp"
#include "publish/wordpress_target.hpp"
#include "support/file_util.hpp"

namespace quillary {

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos)
    s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos)
    s.remove_suffix(1);
  return std::string(s);
}

// Tags are separated by commas, Chinese or not.
std::vector<std::string> splitTags(const std::string& text) {
  std::vector<std::string> tags;
  std::string current;
  // Empty pieces are dropped, so "a,,b" gives two tags.
  auto flush = [&] {
    std::string tag = trim(current);
    if (!tag.empty()) tags.push_back(std::move(tag));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',') {
      flush();
    } else if (text.compare(i, 3, "，") == 0) {
      flush();
      i += 2;
    } else {
      current += text[i];
    }
  }
  flush();
  return tags;
}

std::optional<long long> positiveNumber(const std::string& text) {
  const std::string t = trim(text);
  // Only up to nine digits are allowed, so atoll cannot overflow. Signs are rejected, and "0"
  // passes here but fails the n > 0 test.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9)
    return std::nullopt;
  const long long n = std::atoll(t.c_str());
  return n > 0 ? std::optional<long long>(n) : std::nullopt;
}

std::unique_ptr<PublishTarget> wordPressTarget(Form& form, std::string& reason) {
  WordPressSettings s;
  s.siteUrl = trim(form.text(ctl::WpSiteUrl));
  while (s.siteUrl.ends_with('/')) s.siteUrl.pop_back();
  s.user = trim(form.text(ctl::WpUser));
  s.appPassword = trim(form.text(ctl::WpAppPassword));
  // A scheme is required, and spaces, quotes and angle brackets are rejected.
  if (!(s.siteUrl.starts_with("https://") || s.siteUrl.starts_with("http://")) ||
      s.siteUrl.find_first_of(" \"<>") != std::string::npos) {
    reason = "请填写网站地址，以 https:// 开头";
    return nullptr;
  }
  if (s.user.empty() || s.appPassword.empty()) {
    reason = "请填写 WordPress 用户名和应用程序密码";
    return nullptr;
  }
  s.category = trim(form.text(ctl::WpCategory));
  s.tags = splitTags(form.text(ctl::WpTags));
  // Scheduled takes priority over publish-now; with neither checked, posts become drafts.
  s.status = form.checked(ctl::WpScheduled)    ? WordPressStatus::Scheduled
             : form.checked(ctl::WpPublishNow) ? WordPressStatus::Publish
                                               : WordPressStatus::Draft;
  s.scheduleStart = trim(form.text(ctl::WpScheduleStart));
  // The interval is read and checked only for scheduled posting.
  if (s.status == WordPressStatus::Scheduled) {
    const auto interval = positiveNumber(form.text(ctl::WpScheduleInterval));
    if (!interval || *interval > 525600) {
      reason = "定时发布的间隔请填 1 到 525600 之间的分钟数";
      return nullptr;
    }
    s.intervalMinutes = static_cast<int>(*interval);
  }
  return std::make_unique<WordPressTarget>(std::move(s));
}

std::unique_ptr<PublishTarget> sftpTarget(Form& form, const std::filesystem::path& runDir,
                                          std::string& reason, const std::string& acceptedHostKey) {
  SftpLogin login;
  login.acceptedFingerprint = acceptedHostKey;
  login.host = trim(form.text(ctl::SftpHost));
  login.user = trim(form.text(ctl::SftpUser));
  // The password is not trimmed, so leading or trailing spaces remain part of it.
  login.password = form.text(ctl::SftpPassword);
  login.keyFile = trim(form.text(ctl::SftpKeyFile));
  login.knownHostsFile = pathToUtf8(knownHostsPath(runDir));
  std::string folder = trim(form.text(ctl::SftpFolder));
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  const auto port = positiveNumber(form.text(ctl::SftpPort));
  // The host may not contain a space, slash, @ or quote, because user and folder have their own
  // fields.
  if (login.host.empty() || login.host.find_first_of(" /@\"") != std::string::npos) {
    reason = "请填写 SFTP 主机";
    return nullptr;
  }
  if (!port || *port > 65535) {
    reason = "SFTP 端口请填 1 到 65535";
    return nullptr;
  }
  login.port = static_cast<int>(*port);
  if (login.user.empty()) {
    reason = "请填写 SFTP 用户名";
    return nullptr;
  }
  // Either a key file or a password is enough.
  if (login.keyFile.empty() && login.password.empty()) {
    reason = "请填写 SFTP 密码或私钥文件";
    return nullptr;
  }
  if (!folder.starts_with('/') || folder.find('"') != std::string::npos ||
      folder.find("/../") != std::string::npos) {
    reason = "远程目录请填以 / 开头的完整路径";
    return nullptr;
  }
  // The root folder is passed as an empty string.
  if (folder == "/") folder.clear();
  return std::make_unique<SftpTarget>(std::move(login), std::move(folder));
}

}  // namespace

std::filesystem::path knownHostsPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "known_hosts";
}

std::unique_ptr<PublishTarget> makePublishTarget(Form& form, const std::filesystem::path& runDir,
                                                 std::string& reason,
                                                 const std::string& acceptedHostKey) {
  // Only the SFTP target receives acceptedHostKey.
  if (form.checked(ctl::PublishToSftp)) return sftpTarget(form, runDir, reason, acceptedHostKey);
  return wordPressTarget(form, reason);
}

}  // namespace quillary
