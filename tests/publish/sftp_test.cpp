// Publishing to a static site over SFTP: a real OpenSSH server on loopback with a
// throw-away host key, user key and folder (scripts/sftp-test-site).
#include <gtest/gtest.h>

#include <memory>

#include "publish/publish_settings.hpp"
#include "publish_fixture.hpp"
#include "test_sites.hpp"

namespace quillary::testing {
namespace {

class SftpPublish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<ScriptSite>("sftp-test-site"); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->output();
    MemoryForm& form = run_.form();
    form.setChecked(ctl::PublishToSftp, true);
    form.setChecked(ctl::PublishToWordPress, false);
    form.setText(ctl::SftpHost, "127.0.0.1");
    form.setText(ctl::SftpPort, server_->value("SFTP_PORT"));
    form.setText(ctl::SftpUser, server_->value("SFTP_USER"));
    form.setText(ctl::SftpKeyFile, server_->value("SFTP_KEY"));
    folder_ = server_->value("SFTP_FOLDER") + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_TRUE(createFolderPath(pathFromUtf8(folder_)));
    form.setText(ctl::SftpFolder, folder_);
  }

  // "测试连接" once to see the key, then accepted: what a user does the first time.
  void acceptHostKey() {
    MemoryForm& form = run_.form();
    testPublishConnection(form, run_.runDir());
    ASSERT_EQ(form.text(ctl::SftpHostKey), server_->value("SFTP_FINGERPRINT"));
    form.setChecked(ctl::SftpAcceptHostKey, true);
    testPublishConnection(form, run_.runDir());
    EXPECT_FALSE(form.checked(ctl::SftpAcceptHostKey));
  }

  std::string remote(const std::string& name) const {
    return readFileBytes(pathFromUtf8(folder_ + "/" + name));
  }

  static std::unique_ptr<ScriptSite> server_;
  PublishRun run_;
  std::string folder_;
};

std::unique_ptr<ScriptSite> SftpPublish::server_;

TEST_F(SftpPublish, UploadsPagesWithTheirPicturesOnceAfterTheHostKeyIsAccepted) {
  const auto page = run_.writeArticle("静态页一", {{"p1.gif", 11}, {"p2.gif", 12}});
  run_.writeArticle("静态页二", {{"p2.gif", 12}});

  // An unknown host key stops everything until the user accepted it.
  const PublishSummary refused = run_.publish();
  EXPECT_FALSE(refused.ran);
  EXPECT_NE(refused.error.find(server_->value("SFTP_FINGERPRINT")), std::string::npos)
      << refused.error;
  EXPECT_TRUE(remote("静态页一.html").empty());

  acceptHostKey();
  EXPECT_EQ(run_.form().messages().back(), "连接成功，可以发布");
  const PublishSummary first = run_.publish();
  ASSERT_TRUE(first.succeeded()) << first.error << (first.failed.empty() ? "" : first.failed[0]);
  EXPECT_EQ(first.published.size(), 2u);
  EXPECT_EQ(remote("静态页一.html"), readFileBytes(page));
  EXPECT_EQ(remote("img/p1.gif"), pictureBytes(11));
  EXPECT_EQ(remote("img/p2.gif"), pictureBytes(12));
  // Nothing half-done or temporary is left in the folders.
  for (const auto& dir : {folder_, folder_ + "/img"}) {
    for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(dir))) {
      EXPECT_FALSE(pathToUtf8(entry.path().filename()).starts_with(".")) << entry.path();
    }
  }

  // Again: nothing is sent (a picture removed on the server shows it).
  std::filesystem::remove(pathFromUtf8(folder_ + "/img/p1.gif"));
  const PublishSummary second = run_.publish();
  EXPECT_TRUE(second.published.empty());
  EXPECT_EQ(second.skipped.size(), 2u);
  EXPECT_TRUE(remote("img/p1.gif").empty());
}

TEST_F(SftpPublish, AChangedHostKeyStopsTheJob) {
  run_.writeArticle("换钥匙之前", {});
  acceptHostKey();
  ASSERT_TRUE(run_.publish().succeeded());

  ASSERT_TRUE(server_->run("rekey")) << server_->output();
  run_.writeArticle("换钥匙之后", {});
  const PublishSummary refused = run_.publish();
  EXPECT_FALSE(refused.ran);
  EXPECT_NE(refused.error.find("主机密钥变了"), std::string::npos) << refused.error;
  EXPECT_TRUE(remote("换钥匙之后.html").empty());

  // Ticking "accept" does not help: a changed key is never taken on its own.
  run_.form().setText(ctl::SftpHostKey, server_->value("SFTP_FINGERPRINT"));
  run_.form().setChecked(ctl::SftpAcceptHostKey, true);
  testPublishConnection(run_.form(), run_.runDir());
  EXPECT_NE(run_.form().messages().back().find("主机密钥变了"), std::string::npos)
      << run_.form().messages().back();
}

}  // namespace
}  // namespace quillary::testing
