#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/temp_dir.hpp"
#include "common/temp_home.hpp"
#include "platform/desktop_shortcut.hpp"
#include "platform/disclaimer.hpp"
#include "platform/key_protection.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_paths.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;

TEST(KeyProtection, RoundTripAndMarker) {
  testing::TempHome home;
  const KeyProtection keys = KeyProtection::forCurrentUser();
  EXPECT_EQ(keys.keyFile(), home.path() / ".config" / "quillary" / "key");
  EXPECT_FALSE(keys.unprotect("qenc1:AAAA").has_value());
  EXPECT_FALSE(fs::exists(keys.keyFile()));  // opening alone makes no key

  for (const std::string& plain : {std::string(), std::string("abc_DEF_123"),
                                   std::string("密钥\"引号\"><br><"), std::string(5000, 'k')}) {
    const auto sealed = keys.protect(plain);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(KeyProtection::isProtected(*sealed));
    EXPECT_TRUE(plain.size() < 3 || sealed->find(plain) == std::string::npos);
    EXPECT_EQ(keys.unprotect(*sealed), plain);
  }
  // Two protections of one value differ (fresh nonce), both open.
  EXPECT_NE(*keys.protect("same"), *keys.protect("same"));

  struct stat st {};
  ASSERT_EQ(::stat(keys.keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(keys.keyFile()), 32u);
}

TEST(KeyProtection, ForeignDamagedOrPlainValuesDoNotOpen) {
  testing::TempDir dir;
  const KeyProtection mine(dir / "mine");
  const KeyProtection theirs(dir / "theirs");
  const std::string sealed = *mine.protect("secret");
  EXPECT_FALSE(theirs.unprotect(sealed).has_value());
  std::string tampered = sealed;
  // A character inside the base64 text: its six bits all count (unlike the padding bits
  // near the end), so the sealed bytes really change.
  char& c = tampered[std::string("qenc1:").size() + 20];
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(mine.unprotect(tampered).has_value());
  for (const char* bad : {"secret", "qenc1:", "qenc1:!!!!", "qenc1:QUJD", "qenc1:QUJD=A=="}) {
    EXPECT_FALSE(mine.unprotect(bad).has_value()) << bad;
  }
  // Losing the key file loses the values, without a crash; a new key is made.
  EXPECT_TRUE(removeFile(dir / "mine"));
  EXPECT_FALSE(mine.unprotect(sealed).has_value());
  EXPECT_TRUE(mine.protect("again").has_value());
  // A damaged key file is replaced rather than used.
  EXPECT_TRUE(atomicWrite(dir / "short", "too short"));
  const KeyProtection damaged(dir / "short");
  const auto value = damaged.protect("x");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(damaged.unprotect(*value), "x");
}

TEST(UserFolders, XdgUserDirsOrHomeFallbacks) {
  testing::TempHome home;
  EXPECT_EQ(documentsFolder(), home.path() / "Documents");
  EXPECT_EQ(desktopFolder(), home.path() / "Desktop");
  fs::create_directories(home.path() / ".config");
  EXPECT_TRUE(
      atomicWrite(home.path() / ".config" / "user-dirs.dirs",
                  "# comment\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOCUMENTS_DIR=\"/data/docs\"\n"));
  EXPECT_EQ(desktopFolder(), home.path() / "桌面");
  EXPECT_EQ(documentsFolder(), fs::path("/data/docs"));
}

TEST(Disclaimer, MarkerInDocumentsRecordsTheAgreement) {
  testing::TempHome home;
  EXPECT_FALSE(disclaimerAccepted());
  EXPECT_TRUE(recordDisclaimerAccepted());  // makes Documents when missing
  EXPECT_TRUE(disclaimerAccepted());
  EXPECT_EQ(disclaimerMarkerPath(), home.path() / "Documents" / "mvbq.dll");
  const std::string content = fromGbk(readFileBytes(disclaimerMarkerPath()));
  EXPECT_NE(content.find("\r\n\r\n" + std::string(kDisclaimerText)), std::string::npos);
  EXPECT_TRUE(kDisclaimerText.starts_with("免责声明：\r\n  1、"));
  EXPECT_TRUE(kDisclaimerText.ends_with("\r\n本信息仅弹出一次。"));
}

TEST(DesktopShortcut, EntryQuotesAndEscapesPaths) {
  const std::string text =
      desktopEntryText("/opt/my apps/quil$lary\"x", "/home/me/run 1", "quillary");
  EXPECT_NE(text.find("Exec=\"/opt/my apps/quil\\\\$lary\\\\\"x\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/home/me/run 1\n"), std::string::npos);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Quillary\n"));

  const std::string withRunDir = desktopEntryText("/opt/q", "/home/me/run $1", "quillary", true);
  EXPECT_NE(withRunDir.find("Exec=\"/opt/q\" --run-dir \"/home/me/run \\\\$1\"\n"),
            std::string::npos)
      << withRunDir;
}

TEST(DesktopShortcut, NoDesktopFolderIsNoFailure) {
  testing::TempHome home;
  renewDesktopShortcut("/usr/bin/quillary", home.path());
  EXPECT_FALSE(fs::exists(home.path() / "Desktop"));
}

TEST(SingleInstance, NameIsPerUser) {
  EXPECT_EQ(singleInstanceName(), "qnrtchongfuyunxing-" + std::to_string(::getuid()));
}

// The instance socket lives only in a folder of this user's alone; a name another
// user holds in the shared temporary folder is passed over.
TEST(SingleInstance, SocketLivesInAPrivateFolderOnly) {
  testing::TempHome home;
  const fs::path runtime = home.path() / "runtime";
  const fs::path shared = home.path() / "shared-tmp";
  fs::create_directories(shared);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  home.set("TMPDIR", shared.string());
  home.set("XDG_RUNTIME_DIR", runtime.string());
  EXPECT_EQ(singleInstancePath(), runtime / singleInstanceName());

  // A runtime folder others may enter is not used; a private one is made in the
  // temporary folder instead.
  fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
  const fs::path mine = shared / ("quillary-" + std::to_string(::getuid()));
  EXPECT_EQ(singleInstancePath(), mine / singleInstanceName());
  EXPECT_TRUE(isPrivateFolder(mine));
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);

  // Someone else took that name first (here: a file, or a folder open to all).
  home.set("XDG_RUNTIME_DIR", std::nullopt);
  fs::remove_all(mine);
  EXPECT_TRUE(atomicWrite(mine, "held"));
  EXPECT_EQ(singleInstancePath(), home.path() / ".cache" / "quillary" / singleInstanceName());
  fs::remove(mine);
  fs::create_directories(mine);
  fs::permissions(mine, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(singleInstancePath(), home.path() / ".cache" / "quillary" / singleInstanceName());
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::all);  // never changed
}

}  // namespace
}  // namespace quillary
