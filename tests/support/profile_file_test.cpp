/*
 * Exercises ProfileFile, an INI-style reader and writer, together with the writeProfileString and
 * readProfileString helpers, using files written byte for byte. Section and key names are matched
 * without regard to case and values are trimmed and unquoted on reading. Saving rewrites only the
 * lines that changed, keeping every other byte, line end and comment, and adds keys after a
 * section's last key and new sections at the end. Names and values are passed as UTF-8 while the
 * file holds GBK, as toGbk and fromGbk show. Reads cut long values, line breaks in values are
 * turned into spaces when saved, and a file that cannot be read is left untouched.
 */
#include "support/profile_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/temp_dir.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Written in binary mode so CR LF pairs reach the file unchanged.
void writeRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Mixed line ends, comments, a line without "=", blank separator lines, a GBK
// section with LF-only lines.
std::string sampleFile() {
  // The Name value carries spaces inside its quotes and a trailing space outside them, and dup and
  // DUP differ only in case.
  return "; written by hand\r\n"
         "[Settings]\r\n"
         "Name = \"  quoted  \" \r\n"
         "single='x'\r\n"
         "mixed=\"x'\r\n"
         "plain =  value with spaces \t\r\n"
         "empty=\r\n"
         "dup=first\r\n"
         "DUP=second\r\n"
         "no equals sign here\r\n"
         "\r\n" +
         toGbk("[使用次数]\nabc=3\n");
}

// Each test gets a fresh temporary folder, with the profile path inside it.
class ProfileFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir / "setsoft.ini";
};

TEST_F(ProfileFileTest, LooksUpNamesWithoutCaseAndTrimsValues) {
  writeRaw(file, sampleFile());
  const ProfileFile profile = ProfileFile::load(file);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Settings", "Name", "  quoted  "},
      {"SETTINGS", "name", "  quoted  "},
      {" settings ", "NAME", "  quoted  "},
      {"Settings", "single", "x"},
      {"Settings", "mixed", "\"x'"},  // quotes only come off in a matching pair
      {"Settings", "plain", "value with spaces"},
      {"Settings", "empty", ""},
      {"Settings", "dup", "first"},  // the first of duplicate keys wins
      {"Settings", "missing", std::nullopt},
      {"Settings", "no equals sign here", std::nullopt},
      {"使用次数", "ABC", "3"},
      {"Other", "abc", std::nullopt},
      {"Settings", "abc", std::nullopt},
  };
  for (const Case& c : cases) {
    // find tells a missing key (nullopt) apart from an empty value (""), while get folds both to
    // "".
    EXPECT_EQ(profile.find(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(profile.get("Settings", "missing"), "");
  // keys keeps file order and lists both dup and DUP, but not the line without "=".
  EXPECT_EQ(profile.keys("settings"),
            (std::vector<std::string>{"Name", "single", "mixed", "plain", "empty", "dup", "DUP"}));
  EXPECT_EQ(profile.keys("使用次数"), (std::vector<std::string>{"abc"}));
  // A missing file loads as an empty profile.
  EXPECT_TRUE(ProfileFile::load(dir / "missing.ini").keys("Settings").empty());
}

TEST_F(ProfileFileTest, UpdatesInPlaceAndAppendsWhereWindowsWould) {
  const std::string original = sampleFile();
  writeRaw(file, original);
  ProfileFile profile = ProfileFile::load(file);
  // PLAIN matches the existing plain line, which is rewritten with the file's spelling of the
  // name.
  profile.set("settings", "PLAIN", "new value");
  profile.set("Settings", "added", "1");
  profile.set("使用次数", "def", "7");
  profile.set("新节", "键", "值");
  ASSERT_TRUE(profile.save(file));

  // The added key comes right after DUP, the section's last key, before the line without "=" and
  // the blank line. The GBK section keeps its LF-only lines, while the new lines end with CR LF.
  const std::string expected =
      "; written by hand\r\n"
      "[Settings]\r\n"
      "Name = \"  quoted  \" \r\n"
      "single='x'\r\n"
      "mixed=\"x'\r\n"
      "plain=new value\r\n"
      "empty=\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "added=1\r\n"
      "no equals sign here\r\n"
      "\r\n" +
      toGbk("[使用次数]\nabc=3\ndef=7\r\n[新节]\r\n键=值\r\n");
  EXPECT_EQ(readFileBytes(file), expected);

  // Saving what was loaded changes nothing.
  ASSERT_TRUE(ProfileFile::load(file).save(file));
  EXPECT_EQ(readFileBytes(file), expected);
}

TEST_F(ProfileFileTest, AppendsAfterALastLineWithoutLineEnd) {
  writeRaw(file, "[a]\r\nx=1");
  ASSERT_TRUE(writeProfileString(file, "A", "y", "2"));
  // The missing line end after the last line is added before the new key.
  EXPECT_EQ(readFileBytes(file), "[a]\r\nx=1\r\ny=2\r\n");

  writeRaw(file, "[a]");
  ASSERT_TRUE(writeProfileString(file, "a", "x", "1"));
  // A section header with no keys still receives the key directly after it.
  EXPECT_EQ(readFileBytes(file), "[a]\r\nx=1\r\n");

  writeRaw(file, "[a]\r\nx=1");
  ASSERT_TRUE(writeProfileString(file, "b", "y", "2"));
  // A new section likewise starts on a fresh line.
  EXPECT_EQ(readFileBytes(file), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");

  fs::remove(file);
  ASSERT_TRUE(writeProfileString(file, "选择框", "选择框1", "真"));
  // A file that did not exist is created in GBK with CR LF line ends.
  EXPECT_EQ(readFileBytes(file), toGbk("[选择框]\r\n选择框1=真\r\n"));
  EXPECT_EQ(readProfileString(file, "选择框", "选择框1"), "真");
  // Only the file itself is left in the folder: the save went through a temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ProfileFileTest, LongValuesComeBackCutWithoutSplittingACharacter) {
  ProfileFile profile;
  profile.set("s", "ascii", std::string(10239, 'a') + "bc");
  profile.set("s", "exact", std::string(10239, 'e'));
  profile.set("s", "chinese", std::string(10238, 'a') + "中文");
  ASSERT_TRUE(profile.save(file));
  const ProfileFile back = ProfileFile::load(file);
  // Reads cut a value to 10239 bytes: "ascii" loses its last two characters, while "exact" is
  // exactly that long and comes back whole.
  EXPECT_EQ(back.get("s", "ascii"), std::string(10239, 'a'));
  EXPECT_EQ(back.get("s", "exact"), std::string(10239, 'e'));
  // The cut falls inside 中, so that character is dropped whole instead of being split.
  EXPECT_EQ(back.get("s", "chinese"), std::string(10238, 'a'));
  // The file itself keeps the whole value.
  EXPECT_NE(readFileBytes(file).find(std::string(10239, 'a') + "bc"), std::string::npos);
}

TEST_F(ProfileFileTest, DoubleByteNamesAreComparedExactly) {
  // GBK 0x81 0x41 and 0x81 0x61: their second bytes look like "A" and "a".
  const std::string upperTrail = fromGbk("\x81\x41");
  const std::string lowerTrail = fromGbk("\x81\x61");
  ASSERT_NE(upperTrail, lowerTrail);
  ProfileFile profile;
  profile.set("s", upperTrail, "1");
  EXPECT_EQ(profile.find("s", upperTrail), "1");
  EXPECT_EQ(profile.find("s", lowerTrail), std::nullopt);
  // Section names still ignore case, but the trail byte of a double-byte name is never folded like
  // an ASCII letter.
  EXPECT_EQ(profile.find("S", upperTrail), "1");
}

TEST_F(ProfileFileTest, LineBreaksInAValueCannotForgeLines) {
  ProfileFile profile;
  profile.set("编辑框", "编辑框_日志", "one\r\n[单选框]\r\n单选框_UTF8=假\ntwo");
  ASSERT_TRUE(profile.save(file));
  const ProfileFile back = ProfileFile::load(file);
  EXPECT_EQ(back.find("单选框", "单选框_UTF8"), std::nullopt);
  // Each CR and each LF became one space, so CR LF gives two spaces and the lone LF one, and no
  // forged section or key appears.
  EXPECT_EQ(back.get("编辑框", "编辑框_日志"), "one  [单选框]  单选框_UTF8=假 two");
  EXPECT_EQ(back.keys("编辑框"), (std::vector<std::string>{"编辑框_日志"}));
}

TEST_F(ProfileFileTest, AnUnreadableFileIsNeverOverwritten) {
  writeRaw(file, "[使用次数]\r\nabc=3\r\n");
  fs::permissions(file, fs::perms::none);
  // A process that can read any file would make the test meaningless, so it is skipped.
  if (::access(file.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that read anything";
  EXPECT_FALSE(writeProfileString(file, "使用次数", "def", "1"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // The write failed and the original content is still there.
  EXPECT_EQ(readFileBytes(file), "[使用次数]\r\nabc=3\r\n");
}

}  // namespace
}  // namespace quillary
