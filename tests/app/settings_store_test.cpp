/*
 * Checks SettingsStore's save and load against a settings file in a temporary run directory, with
 * the KeyProtection key file kept under a temporary home. Each case fills a MemoryForm, or writes
 * the file by hand through ProfileFile or writeProfileString, then reads the raw bytes or the
 * parsed profile back. The cases cover the GBK section layout, the edit-text markers for line
 * breaks and quotes, the load rules for each control kind, and secrets that must never appear as
 * plain text. saveServiceSettings writes its own section into the same file, so several cases
 * check that the two writers leave each other's keys alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"
#include "common/temp_dir.hpp"
#include "common/temp_home.hpp"
#include "core/memory_form.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

// Members are built in declaration order: `file` is derived from runDir, and the store's key file
// sits under the temporary home, so each case starts with its own folder and its own key path.
class SettingsStoreTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::TempDir runDir;
  // settingsFilePath also creates the data folder, as the first case shows, so later writes need
  // no folder of their own.
  std::filesystem::path file = settingsFilePath(runDir.path());
  SettingsStore store{KeyProtection(home.path() / "key")};
};

TEST_F(SettingsStoreTest, SettingsFilePathMakesTheDataFolder) {
  EXPECT_EQ(file, runDir / "data" / "setsoft.ini");
  EXPECT_TRUE(std::filesystem::is_directory(runDir / "data"));
}

// An untouched MemoryForm still writes every control. The section counts are 32 + 19 + 11 = 62
// keys, and every line ends in CR LF.
TEST_F(SettingsStoreTest, FirstSaveWritesAll62KeysInGbkInSectionOrder) {
  MemoryForm form;
  ASSERT_TRUE(store.save(form, file));
  const std::string bytes = readFileBytes(file);
  // The file holds GBK bytes, so the headers are converted before the search; searching for the
  // UTF-8 bytes would never match.
  const auto edit = bytes.find(toGbk("[编辑框]"));
  const auto radio = bytes.find(toGbk("[单选框]"));
  const auto check = bytes.find(toGbk("[选择框]"));
  ASSERT_NE(edit, std::string::npos);
  EXPECT_LT(edit, radio);
  EXPECT_LT(radio, check);
  EXPECT_NE(bytes.find(toGbk("编辑框_文章数量=10\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(toGbk("单选框_生成html=真\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(toGbk("选择框1=假\r\n")), std::string::npos);
  // Parsing the file counts the keys per section, which a raw byte search cannot do.
  const ProfileFile profile = ProfileFile::load(file);
  EXPECT_EQ(profile.keys(kEditSection).size(), 32u);
  EXPECT_EQ(profile.keys(kRadioSection).size(), 19u);
  EXPECT_EQ(profile.keys(kCheckSection).size(), 11u);
}

// A save without a change writes the same bytes: the key keeps its ciphertext
// rather than getting a fresh nonce each time.
TEST_F(SettingsStoreTest, SavingTwiceWithoutAChangeWritesTheSameBytes) {
  // The first pair of saves covers the form's key. The second pair covers the service writer's
  // credential in the same file.
  MemoryForm form;
  form.setText(ctl::SecretKey, "my_secret_key");
  ASSERT_TRUE(store.save(form, file));
  const std::string first = readFileBytes(file);
  ASSERT_TRUE(store.save(form, file));
  EXPECT_EQ(readFileBytes(file), first);

  ServiceSettings services;
  services.accessCredential = "cookie-value";
  ASSERT_TRUE(saveServiceSettings(file, services, store.protection()));
  const std::string withService = readFileBytes(file);
  ASSERT_TRUE(saveServiceSettings(file, services, store.protection()));
  EXPECT_EQ(readFileBytes(file), withService);

  // The bytes change and the new key loads back, so the stored ciphertext is reused only while the
  // typed key stays the same.
  form.setText(ctl::SecretKey, "a_new_key");  // a change is stored, and only it
  ASSERT_TRUE(store.save(form, file));
  EXPECT_NE(readFileBytes(file), withService);
  MemoryForm loaded;
  store.load(loaded, file);
  EXPECT_EQ(loaded.text(ctl::SecretKey), "a_new_key");
}

// Each edit box gets a distinct value ("值1", "值2", … in table order), so a value stored under the
// wrong key would fail the comparison.
TEST_F(SettingsStoreTest, RoundTripOfEveryControl) {
  MemoryForm saved;
  int n = 0;
  for (const ControlSpec& spec : controlTable()) {
    if (spec.kind == ControlKind::EditBox) saved.setText(spec.name, "值" + std::to_string(++n));
  }
  // The text holds the markers themselves. On load, both "\r\n" and a literal "><br><" come back
  // as "\r\n", and "#引号" comes back as a quote. That is why this box is left out of the loop below
  // and checked on its own.
  const std::string tricky = "第一行\r\n\"引\"号\r\n><br>< 与 #引号\r\n\r\n末行";
  saved.setText(ctl::GenerateFilter, tricky);
  saved.setText(ctl::SecretKey, "my_secret_key_123456");
  saved.setText(ctl::WpAppPassword, "wpapp pass 1234");
  saved.setText(ctl::SftpPassword, "sftp_pass_5678");
  saved.setText(ctl::WpSiteUrl, "https://example.com");
  saved.setChecked(ctl::PublishToSftp, true);
  saved.setChecked(ctl::OutputTxt, true);
  saved.setChecked(ctl::LocalPaths, true);
  saved.setChecked(ctl::Utf8, true);
  saved.setChecked(ctl::ShowLog, true);
  saved.setChecked(ctl::Rewrite, true);
  ASSERT_TRUE(store.save(saved, file));

  MemoryForm loaded;
  store.load(loaded, file);
  // Edit boxes are compared by text; radio buttons and check boxes are compared by their checked
  // state only.
  for (const ControlSpec& spec : controlTable()) {
    if (spec.kind == ControlKind::EditBox && spec.name != ctl::GenerateFilter) {
      EXPECT_EQ(loaded.text(spec.name), saved.text(spec.name)) << spec.name;
    } else if (spec.kind == ControlKind::RadioButton || spec.kind == ControlKind::CheckBox) {
      EXPECT_EQ(loaded.checked(spec.name), saved.checked(spec.name)) << spec.name;
    }
  }
  // A text holding the markers themselves comes back with a break and a quote there.
  EXPECT_EQ(loaded.text(ctl::GenerateFilter), "第一行\r\n\"引\"号\r\n\r\n 与 \"\r\n\r\n末行");
  // The key is never readable in the file.
  const std::string bytes = readFileBytes(file);
  // The raw bytes are searched for the plain key; the parsed value must carry kProtectedPrefix
  // instead.
  EXPECT_EQ(bytes.find("my_secret_key"), std::string::npos);
  EXPECT_NE(ProfileFile::load(file).get(kEditSection, ctl::SecretKey).find(kProtectedPrefix),
            std::string::npos);
  // The publishing page keeps to its own section, its passwords protected too.
  EXPECT_EQ(bytes.find("wpapp pass"), std::string::npos);
  EXPECT_EQ(bytes.find("sftp_pass"), std::string::npos);
  // WpSiteUrl, PublishToSftp and SftpPassword live in the "发布" section, and a checked box is
  // stored there as "真"; the edit section holds no copy of them.
  const ProfileFile profile = ProfileFile::load(file);
  EXPECT_EQ(profile.get("发布", ctl::WpSiteUrl), "https://example.com");
  EXPECT_EQ(profile.get("发布", ctl::PublishToSftp), "真");
  EXPECT_NE(profile.get("发布", ctl::SftpPassword).find(kProtectedPrefix), std::string::npos);
  EXPECT_FALSE(profile.find(kEditSection, ctl::WpSiteUrl).has_value());
}

TEST_F(SettingsStoreTest, EncodingOfLineBreaksAndQuotes) {
  // CR LF becomes "><br><" and each quote becomes "#引号", so a value never breaks the one-line
  // key=value format.
  EXPECT_EQ(SettingsStore::encodeEditText("a\r\nb\"c\""), "a><br><b#引号c#引号");
  // Decoding reverses both markers.
  EXPECT_EQ(SettingsStore::decodeEditText("a><br><b#引号c"), "a\r\nb\"c");
  // A lone line feed (or carriage return) must not split the value over two lines.
  EXPECT_EQ(SettingsStore::encodeEditText("a\nb\rc"), "a><br><b><br><c");
}

// The file is built by hand so that each load rule has one key that shows it.
TEST_F(SettingsStoreTest, LoadRules) {
  ProfileFile profile;
  profile.set(kEditSection, ctl::GenerateFilter, "");      // emptied box: keeps the default
  profile.set(kEditSection, ctl::ArticleCount, "  25  ");  // blanks are not kept
  profile.set(kEditSection, ctl::LibraryFolder, "/elsewhere/gif");
  profile.set(kRadioSection, ctl::OutputTxt, "1");  // anything but "假" checks
  profile.set(kRadioSection, ctl::OutputHtml, "假");
  profile.set(kCheckSection, ctl::Rewrite, "yes");
  profile.set(kCheckSection, ctl::QuizPicture, "假");
  profile.set(kCheckSection, ctl::HideKey, "真");
  profile.set(kEditSection, "编辑框_没有这个", "ignored");
  // Only the keys set above end up in the file; every other control has no key at all.
  ASSERT_TRUE(profile.save(file));

  // The form starts with values that differ from the file, so that a key which was applied and a
  // key which was skipped can be told apart.
  MemoryForm form;
  form.setChecked(ctl::QuizPicture, true);
  form.setText(ctl::LibraryFolder, "/run/gif");
  form.setText(ctl::ScreenFolder, "/run/gif");
  store.load(form, file);
  EXPECT_EQ(form.text(ctl::GenerateFilter), MemoryForm().text(ctl::GenerateFilter));
  EXPECT_EQ(form.text(ctl::ArticleCount), "25");
  EXPECT_EQ(form.text(ctl::LibraryFolder), "/elsewhere/gif");
  EXPECT_EQ(form.text(ctl::ScreenFolder), "/run/gif");  // missing key: untouched
  EXPECT_TRUE(form.checked(ctl::OutputTxt));
  EXPECT_FALSE(form.checked(ctl::OutputHtml));
  EXPECT_TRUE(form.checked(ctl::Rewrite));
  EXPECT_FALSE(form.checked(ctl::QuizPicture));
  EXPECT_TRUE(form.checked(ctl::ExternalLinks));  // loading runs no click handler
  // HideKey stored as "真" turns masking on for the key box; a fresh form is unmasked, as the next
  // case confirms.
  EXPECT_TRUE(form.masked(ctl::SecretKey));
}

// With no file to read, load changes no text and no checked state.
TEST_F(SettingsStoreTest, MissingFileLeavesEveryDefault) {
  MemoryForm form;
  store.load(form, runDir / "data" / "none.ini");
  MemoryForm fresh;
  for (const ControlSpec& spec : controlTable()) {
    EXPECT_EQ(form.text(spec.name), fresh.text(spec.name)) << spec.name;
    EXPECT_EQ(form.checked(spec.name), fresh.checked(spec.name)) << spec.name;
  }
  EXPECT_FALSE(form.masked(ctl::SecretKey));
}

TEST_F(SettingsStoreTest, PlainKeyIsTakenAndProtectedAtTheNextSave) {
  // A key written without protection, with a quote marker in it.
  EXPECT_TRUE(writeProfileString(file, kEditSection, ctl::SecretKey, "plainKey#引号x"));
  MemoryForm form;
  store.load(form, file);
  EXPECT_EQ(form.text(ctl::SecretKey), "plainKey\"x");
  // The save protects the plain key, so the ASCII text is gone from the bytes, yet loading again
  // gives the same key.
  ASSERT_TRUE(store.save(form, file));
  EXPECT_EQ(readFileBytes(file).find("plainKey"), std::string::npos);
  MemoryForm again;
  store.load(again, file);
  EXPECT_EQ(again.text(ctl::SecretKey), "plainKey\"x");
}

// A key (or credential) protected with another user's or a lost key file is never
// overwritten by saves that did not type a new one, and the load says it is
// unreadable.
TEST_F(SettingsStoreTest, StoredSecretsThatCannotBeOpenedAreKeptUntilANewOneIsTyped) {
  // The file's secrets are protected with `store`'s key file. otherUser points at a different key
  // file, so it can open neither the key nor the credential.
  MemoryForm form;
  form.setText(ctl::SecretKey, "secret");
  ASSERT_TRUE(store.save(form, file));
  ServiceSettings services;
  services.accessCredential = "cookie-value";
  ASSERT_TRUE(saveServiceSettings(file, services, store.protection()));
  const std::string storedKey = ProfileFile::load(file).get(kEditSection, ctl::SecretKey);
  const std::string storedCredential =
      ProfileFile::load(file).get(kServiceSection, "accessCredential");

  // A separate key file path stands for another user's key or a lost key.
  SettingsStore otherUser{KeyProtection(home.path() / "other-key")};
  MemoryForm loaded;
  EXPECT_TRUE(otherUser.load(loaded, file).keyUnreadable);
  EXPECT_FALSE(store.load(loaded, file).keyUnreadable);
  // A form that loads an unreadable key gets an empty key box, not its default.
  MemoryForm fresh;
  EXPECT_TRUE(otherUser.load(fresh, file).keyUnreadable);
  EXPECT_EQ(fresh.text(ctl::SecretKey), "");  // no default stands in for it
  EXPECT_TRUE(serviceCredentialUnreadable(file, otherUser.protection()));
  EXPECT_FALSE(serviceCredentialUnreadable(file, store.protection()));

  fresh.setText(ctl::ArticleCount, "7");
  // The key box is still empty here, which counts as no typed key, so the save keeps storedKey as
  // it is while ArticleCount changes.
  ASSERT_TRUE(otherUser.save(fresh, file));
  ServiceSettings endpointsOnly = loadServiceSettings(file, otherUser.protection());
  EXPECT_EQ(endpointsOnly.accessCredential, "");
  endpointsOnly.collectToken = "zz";
  ASSERT_TRUE(saveServiceSettings(file, endpointsOnly, otherUser.protection()));
  const ProfileFile after = ProfileFile::load(file);
  // Both ciphertexts survive byte for byte beside the changed values.
  EXPECT_EQ(after.get(kEditSection, ctl::SecretKey), storedKey);
  EXPECT_EQ(after.get(kServiceSection, "accessCredential"), storedCredential);
  EXPECT_EQ(after.get(kEditSection, ctl::ArticleCount), "7");
  EXPECT_EQ(after.get(kServiceSection, "collectToken"), "zz");
  MemoryForm mine;
  store.load(mine, file);
  EXPECT_EQ(mine.text(ctl::SecretKey), "secret");  // its owner still reads it

  // Once a key is typed, it replaces the ciphertext that could not be opened, and otherUser can
  // read it from then on.
  fresh.setText(ctl::SecretKey, "typed_again");  // a typed value replaces it
  ASSERT_TRUE(otherUser.save(fresh, file));
  MemoryForm retyped;
  EXPECT_FALSE(otherUser.load(retyped, file).keyUnreadable);
  EXPECT_EQ(retyped.text(ctl::SecretKey), "typed_again");
}

TEST_F(SettingsStoreTest, KeyThatCannotBeProtectedKeepsTheStoredOneAndReportsIt) {
  MemoryForm form;
  form.setText(ctl::SecretKey, "first-secret");
  ASSERT_TRUE(store.save(form, file));
  const std::string stored = ProfileFile::load(file).get(kEditSection, ctl::SecretKey);
  // A key file below a regular file can never be made.
  EXPECT_TRUE(atomicWrite(home.path() / "not-a-folder", "x"));
  // The key path lies below a regular file, so no key file can be created there.
  SettingsStore broken{KeyProtection(home.path() / "not-a-folder" / "key")};
  form.setText(ctl::SecretKey, "second-secret");
  // The failed save returns false and writes nothing: the older ciphertext stays, and the new
  // secret never reaches the file.
  EXPECT_FALSE(broken.save(form, file));
  EXPECT_EQ(ProfileFile::load(file).get(kEditSection, ctl::SecretKey), stored);
  EXPECT_EQ(readFileBytes(file).find("second-secret"), std::string::npos);
}

TEST_F(SettingsStoreTest, SkipListAndServiceSectionAreLeftAlone) {
  ServiceSettings services;
  services.collectEndpoint = "http://127.0.0.1:5555";
  services.collectToken = "ab";
  services.accessCredential = "cookie-value";
  ASSERT_TRUE(saveServiceSettings(file, services, store.protection()));
  const std::string serviceBefore =
      ProfileFile::load(file).get(kServiceSection, "accessCredential");

  MemoryForm form;
  form.setText(ctl::ArticleCount, "3");
  form.setText(ctl::TitlePrefix, "前缀");
  // The third argument lists key names separated by "|". The keys it names are left out of the
  // file, while the others are written.
  ASSERT_TRUE(store.save(form, file, "编辑框_文章数量|选择框1"));
  const ProfileFile profile = ProfileFile::load(file);
  EXPECT_FALSE(profile.find(kEditSection, ctl::ArticleCount).has_value());
  EXPECT_FALSE(profile.find(kCheckSection, ctl::ShowLog).has_value());
  EXPECT_EQ(profile.get(kEditSection, ctl::TitlePrefix), "前缀");
  EXPECT_EQ(profile.get(kServiceSection, "accessCredential"), serviceBefore);
  // The credential's plain text is not in the file, even though the form save rewrote it.
  EXPECT_EQ(readFileBytes(file).find("cookie-value"), std::string::npos);

  // Values that were saved come back; an endpoint that was never set keeps the default of
  // ServiceSettings.
  const ServiceSettings loaded = loadServiceSettings(file, store.protection());
  EXPECT_EQ(loaded.collectEndpoint, "http://127.0.0.1:5555");
  EXPECT_EQ(loaded.collectToken, "ab");
  EXPECT_EQ(loaded.accessCredential, "cookie-value");
  EXPECT_EQ(loaded.linkEndpoint, ServiceSettings{}.linkEndpoint);
}

TEST_F(SettingsStoreTest, PlainServiceCredentialIsProtectedInPlace) {
  EXPECT_TRUE(writeProfileString(file, kServiceSection, "accessCredential", "plain-cookie"));
  EXPECT_EQ(loadServiceSettings(file, store.protection()).accessCredential, "plain-cookie");
  // The plain credential is rewritten in protected form in the same key, and it still loads as the
  // same value.
  protectPlainServiceCredential(file, store.protection());
  EXPECT_EQ(readFileBytes(file).find("plain-cookie"), std::string::npos);
  EXPECT_EQ(loadServiceSettings(file, store.protection()).accessCredential, "plain-cookie");
  // A key file that does not exist cannot open the credential, and the load gives an empty string.
  EXPECT_EQ(loadServiceSettings(file, KeyProtection(home.path() / "lost")).accessCredential, "");
}

}  // namespace
}  // namespace quillary
