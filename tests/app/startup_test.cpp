/*
 * Runs startUp on a temporary run directory and home. It checks the folders startup creates, the
 * paths it writes into the boxes, the messages shown for stored secrets it cannot open, and the
 * desktop launcher it rewrites. It also covers the helpers that choose and parse the run directory
 * without touching the disk.
 */
#include <gtest/gtest.h>

#include "app/service_settings_file.hpp"
#include "app/startup.hpp"
#include "common/temp_dir.hpp"
#include "common/temp_home.hpp"
#include "core/memory_form.hpp"
#include "platform/desktop_shortcut.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;

class StartupTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::TempDir runDir;
  SettingsStore store{KeyProtection(home.path() / "key")};
  MemoryForm form;
  // The launcher is off by default, so only the launcher case writes under the home's Desktop
  // folder.
  StartupOptions options{.desktopShortcut = false};
};

TEST_F(StartupTest, FirstStartMakesTheFoldersAndWritesTheirBoxes) {
  EXPECT_EQ(startUp(form, runDir.path(), store, options), "Quillaryv10.7");
  // Startup creates these four folders. The picture folder "meinv" is only named in a box and is
  // not created.
  for (const char* folder : {"gif", "html/img", "伪原创html/img", "data"}) {
    EXPECT_TRUE(fs::is_directory(runDir / folder)) << folder;
  }
  EXPECT_FALSE(fs::exists(runDir / "meinv"));
  EXPECT_EQ(form.text(ctl::LibraryFolder), pathToUtf8(runDir / "gif"));
  EXPECT_EQ(form.text(ctl::ScreenFolder), form.text(ctl::LibraryFolder));
  EXPECT_EQ(form.text(ctl::JokePictureFolder), pathToUtf8(runDir / "meinv"));
  EXPECT_EQ(form.text(ctl::RewriteFolder), pathToUtf8(runDir / "伪原创html"));
  EXPECT_EQ(form.text(ctl::StatusBar), pathToUtf8(runDir.path()));
  EXPECT_FALSE(fs::exists(runDir / "data" / "setsoft.ini"));  // made by the first save
}

// Keys the start cannot open are named once, in Chinese, and are kept.
TEST_F(StartupTest, UnreadableStoredSecretsAreToldOnceAtStart) {
  MemoryForm typed;
  typed.setText(ctl::SecretKey, "secret");
  const fs::path file = settingsFilePath(runDir.path());
  // The secrets are saved with "other-key", while the fixture's store uses "key", so at startup
  // neither the key nor the credential can be opened.
  ASSERT_TRUE(SettingsStore(KeyProtection(home.path() / "other-key")).save(typed, file));
  ServiceSettings services;
  services.accessCredential = "cookie";
  ASSERT_TRUE(saveServiceSettings(file, services, KeyProtection(home.path() / "other-key")));

  // The two messages come in a fixed order: the key first, then the credential.
  startUp(form, runDir.path(), store, options);
  EXPECT_EQ(form.messages(), (std::vector<std::string>{std::string(kKeyUnreadableMessage),
                                                       std::string(kCredentialUnreadableMessage)}));
  // Starting with the key file that protected them opens both secrets, so there is nothing to
  // report.
  MemoryForm again;
  startUp(again, runDir.path(), SettingsStore(KeyProtection(home.path() / "other-key")), options);
  EXPECT_TRUE(again.messages().empty());
}

TEST_F(StartupTest, StoredSettingsWinOverTheStartUpPaths) {
  const fs::path file = settingsFilePath(runDir.path());
  // Values stored before startup take precedence over the paths startup would write.
  EXPECT_TRUE(writeProfileString(file, kEditSection, ctl::LibraryFolder, "/srv/material"));
  EXPECT_TRUE(
      writeProfileString(file, kEditSection, ctl::ScreenFolder, ""));  // empty counts as missing
  EXPECT_TRUE(writeProfileString(file, kEditSection, ctl::ArticleCount, "3"));
  startUp(form, runDir.path(), store, options);
  EXPECT_EQ(form.text(ctl::LibraryFolder), "/srv/material");
  // The gif folder is still created even though the box now points elsewhere. Because the stored
  // ScreenFolder is empty, the box gets the startup path.
  EXPECT_TRUE(fs::is_directory(runDir / "gif"));
  EXPECT_EQ(form.text(ctl::ScreenFolder), pathToUtf8(runDir / "gif"));
  EXPECT_EQ(form.text(ctl::ArticleCount), "3");
}

TEST_F(StartupTest, DesktopLauncherIsRenewedAtEveryStart) {
  fs::create_directories(home.path() / "Desktop");
  const fs::path launcher = home.path() / "Desktop" / kShortcutFileName;
  // An existing launcher with stale content must be overwritten, not left as it is.
  EXPECT_TRUE(atomicWrite(launcher, "stale"));
  options.desktopShortcut = true;
  options.executable = runDir / "quillary";
  // The launcher quotes the executable in Exec and sets Path to the run directory; each line ends
  // in LF.
  startUp(form, runDir.path(), store, options);
  const std::string text = readFileBytes(launcher);
  EXPECT_NE(text.find("Exec=\"" + pathToUtf8(runDir / "quillary") + "\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=" + pathToUtf8(runDir.path()) + "\n"), std::string::npos) << text;

  // Deleting the launcher does not stop it: the next start writes it again.
  EXPECT_TRUE(removeFile(launcher));  // the user deletes it: back after the next start
  startUp(form, runDir.path(), store, options);
  EXPECT_TRUE(fs::exists(launcher));

  // A run directory the executable would not choose by itself is passed on.
  testing::TempDir elsewhere;
  // The executable now lives outside the run directory, so Exec gains a quoted --run-dir argument
  // that names the run directory.
  options.executable = elsewhere / "quillary";
  startUp(form, runDir.path(), store, options);
  EXPECT_NE(readFileBytes(launcher).find("Exec=\"" + pathToUtf8(elsewhere / "quillary") +
                                         "\" --run-dir \"" + pathToUtf8(runDir.path()) + "\"\n"),
            std::string::npos)
      << readFileBytes(launcher);
}

TEST(Startup, RelocationNeverAppliesToALinuxPath) {
  struct Case {
    const char* runDir;
    bool hasData;
    bool applies;
  };
  // Only the first row applies: the Downloads path with no data folder. The same path with data,
  // other Windows folders, a lower-case drive letter and Linux paths do not.
  const Case cases[] = {
      {"C:\\Users\\me\\Downloads\\qnrt", false, true},
      {"C:\\Users\\me\\Downloads\\qnrt", true, false},
      {"C:\\morvandel\\qnrt", false, false},
      {"D:\\tools\\qnrt", false, false},
      {"c:\\tools", false, false},  // case-sensitive
      {"/home/me/Quillary", false, false},
      {"/C/tools", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relocationApplies(c.runDir, c.hasData), c.applies) << c.runDir;
}

TEST(Startup, RunDirectoryChoice) {
  const fs::path exe = "/opt/quillary/bin";
  const fs::path user = "/home/me/Quillary";
  // With no override, the boolean chooses between the executable's folder (true) and the user
  // folder (false). An override wins over both.
  EXPECT_EQ(chooseRunDirectory(std::nullopt, exe, true, user), exe);
  EXPECT_EQ(chooseRunDirectory(std::nullopt, exe, false, user), user);
  EXPECT_EQ(chooseRunDirectory(fs::path("/tmp/run"), exe, true, user), "/tmp/run");

  // The value can follow --run-dir as a separate argument or be joined with "="; arguments after
  // it are ignored.
  const char* separate[] = {"quillary", "--run-dir", "/tmp/a b", "--quit-after-ready"};
  EXPECT_EQ(runDirArgument(4, separate), fs::path("/tmp/a b"));
  const char* joined[] = {"quillary", "--run-dir=/tmp/c"};
  EXPECT_EQ(runDirArgument(2, joined), fs::path("/tmp/c"));
  const char* none[] = {"quillary", "--run-dir"};
  // A trailing --run-dir with no value gives no directory.
  EXPECT_EQ(runDirArgument(2, none), std::nullopt);
}

TEST(Startup, ResolvedRunDirectoryHonoursTheOverride) {
  testing::TempDir dir;
  // The trailing "/" is stripped from the result, which is compared against the path without it.
  const std::string target = pathToUtf8(dir / "nested" / "run") + "/";
  const char* args[] = {"quillary", "--run-dir", target.c_str()};
  const fs::path chosen = resolveRunDirectory(3, args);
  EXPECT_EQ(chosen, dir / "nested" / "run");
  EXPECT_FALSE(fs::exists(dir / "nested")) << "made only after the disclaimer was accepted";
}

}  // namespace
}  // namespace quillary
