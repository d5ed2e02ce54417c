#include "library/material_library.hpp"

#include <gtest/gtest.h>

#include "library/byte_search.hpp"
#include "library/usage_ledger.hpp"
#include "library_fixture.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

using testing::LibraryFixture;
using testing::pictureBytes;
using testing::writeFile;

TEST(MaterialLibrary, TextItemIsGbkUnderTheKeyOfItsGbkBytesAndWrittenOnce) {
  LibraryFixture f;
  const std::string text = "一只猫跳上了桌子，\r\n然后睡着了。";
  const std::string gbk = toGbk(text);
  ASSERT_TRUE(writeTextItem(f.gif, text));
  const auto path = f.gif / (md5Hex(gbk) + ".txt");
  EXPECT_EQ(readFileBytes(path), gbk);  // no byte-order mark, no terminator
  EXPECT_EQ(readText(path), text);

  EXPECT_FALSE(writeTextItem(f.gif, text));  // already known: nothing written
  // A trailing line break makes another item.
  EXPECT_TRUE(writeTextItem(f.gif, text + "\r\n"));
  EXPECT_EQ(listItems(f.gif, kTextItemPattern).size(), 2u);
}

TEST(MaterialLibrary, PictureTrailerRoundTripKeepsPictureBytesUnchanged) {
  LibraryFixture f;
  const std::string picture = pictureBytes(6000);  // every byte value, zero bytes included
  const auto path = f.gif / "k.gif";
  ASSERT_TRUE(writePictureItem(path, picture, "猫咪跳舞", "http://h/p.gif"));
  const std::string bytes = readFileBytes(path);
  EXPECT_EQ(bytes, picture + "morvandels" + toGbk("猫咪跳舞") + "morvandelend" + "http://h/p.gif" +
                       "morvandelurl");
  EXPECT_EQ(readCaption(bytes), "猫咪跳舞");
  EXPECT_EQ(readLink(bytes), "http://h/p.gif");
}

TEST(MaterialLibrary, MarkersAreSearchedFromTheStartAndTakeTheFirstOccurrence) {
  // A caption holding the caption end marker: the caption is cut there and the link
  // reads as the rest of the caption, the marker, then the URL.
  const std::string bytes = pictureItemBytes("GIF89a", "abcmorvandelenddef", "http://u");
  EXPECT_EQ(readCaption(bytes), "abc");
  EXPECT_EQ(readLink(bytes), "defmorvandelendhttp://u");

  struct Case {
    std::string data, expected;
  } cases[] = {
      {"no markers at all", ""},
      {"xxmorvandelsCAPTION", ""},          // end marker missing
      {"morvandelendxxmorvandelsCAP", ""},  // end marker only before the start
      {"xxmorvandelsmorvandelendURL", ""},  // empty caption
      {"morvandelsONEmorvandelendmorvandelsTWOmorvandelend", "ONE"},
      {"morvandelsmorvandelsXmorvandelend", "morvandelsX"},  // second start marker is caption text
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractBetweenMarkers(c.data, "morvandels", "morvandelend"), c.expected) << c.data;
}

TEST(MaterialLibrary, PlainPictureHasNoCaptionOrLinkAndFileNameCaption) {
  LibraryFixture f;
  const auto path = f.gif / "猫 咪.v2.png";
  writeFile(path, pictureBytes(3000));
  const std::string bytes = readFileBytes(path);
  EXPECT_EQ(readCaption(bytes), "");
  EXPECT_EQ(readLink(bytes), "");
  EXPECT_EQ(captionFromFileName(path), "猫 咪.v2");
}

TEST(MaterialLibrary, CaptionFromFileNameIsTheTextBeforeTheLastDotAsUtf8OrGb18030) {
  struct Case {
    std::string name;
    std::string caption;
    bool lossless;
  };
  const std::vector<Case> cases = {
      {"猫咪.gif", "猫咪", true},
      {"a.b.png", "a.b", true},
      {"noext", "noext", true},
      {".gif", "", true},                             // only an extension
      {"\xB2\xE2\xCA\xD4.png", "测试", true},         // named on Chinese Windows (GBK)
      {"\xB2\xE2\xFF.png", "测\xEF\xBF\xBD", false},  // neither UTF-8 nor GB18030
  };
  for (const auto& c : cases) {
    const DecodedText caption = fileNameCaption(std::filesystem::path("/lib") / c.name);
    EXPECT_EQ(caption.text, c.caption) << c.name;
    EXPECT_EQ(caption.lossless, c.lossless) << c.name;
    EXPECT_EQ(captionFromFileName(std::filesystem::path(c.name)), c.caption) << c.name;
  }
}

TEST(MaterialLibrary, MissingFilesReadEmptyAndDeleteSaysSo) {
  LibraryFixture f;
  EXPECT_EQ(readText(f.gif / "gone.txt"), "");
  EXPECT_TRUE(listItems(f.runDir / "no-such-folder", "*.txt").empty());
  writeFile(f.gif / "a.txt", "x");
  EXPECT_TRUE(deleteItem(f.gif / "a.txt"));
  EXPECT_TRUE(deleteItem(f.gif / "a.txt"));  // already gone counts as deleted
}

TEST(MaterialLibrary, PictureExtensionFromUrl) {
  struct Case {
    const char* url;
    const char* ext;
  } cases[] = {
      {"http://img.example.com/pics/a.png", ".png"},
      {"http://img.example.com/pics/a.b.jpeg", ".jpeg"},
      {"http://img.example.com/pics/noext", ".gif"},   // the host's dots are followed by "/"
      {"http://img.example.com/a.gif?x=1 2", ".gif"},  // a space after the last dot
      {"http://img.example.com/a.gif\\x", ".gif"},
      {"noext", ".gif"},
      {"", ".gif"},
      {"http://h/a.GIF", ".GIF"},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureExtensionFromUrl(c.url), c.ext) << c.url;
}

TEST(GbkSearch, MatchesOnlyOnCharacterBoundaries) {
  // GBK 0x81 0x51 is one character whose trail byte is "Q": followed by "Q" the
  // bytes hold "QQ", but the text does not.
  const std::string trailQ = "\x81\x51";
  EXPECT_FALSE(gbkContains(trailQ + "Q", "QQ"));
  EXPECT_TRUE(gbkContains(trailQ + "QQ", "QQ"));
  // "\xB0\xB0" + "\xA1\xA1" holds the bytes of "啊" (B0 A1) across the two characters.
  const std::string a = toGbk("啊");
  ASSERT_EQ(a, "\xB0\xA1");
  EXPECT_FALSE(gbkContains("\xB0\xB0\xA1\xA1", a));
  EXPECT_TRUE(gbkContains("x\xB0\xB0\xB0\xA1", a));
  // A false candidate first, a real match later.
  EXPECT_TRUE(gbkContains("\xB0\xB0\xA1\xA1 \xB0\xA1", a));
  EXPECT_FALSE(gbkContains("abc", ""));
}

TEST(UsageLedger, CountsPerKeyInSectionOfGbkIniFile) {
  LibraryFixture f;
  const auto ledger = pictureLedgerPath(f.runDir);
  EXPECT_EQ(ledger, f.runDir / "data" / "gif.ini");
  EXPECT_EQ(jokeLedgerPath(f.runDir), f.runDir / "data" / "duanzi.ini");
  const std::string key = md5Hex("a");
  EXPECT_EQ(ledgerGet(ledger, key), 0);    // no file yet
  ASSERT_TRUE(ledgerPut(ledger, key, 3));  // makes the data folder
  ASSERT_TRUE(ledgerPut(ledger, md5Hex("b"), 12));
  ASSERT_TRUE(ledgerPut(ledger, key, 4));
  EXPECT_EQ(ledgerGet(ledger, key), 4);
  EXPECT_EQ(ledgerGet(ledger, md5Hex("b")), 12);
  EXPECT_EQ(ledgerGet(ledger, md5Hex("c")), 0);
  const std::string file = readFileBytes(ledger);
  EXPECT_NE(file.find(toGbk("[使用次数]")), std::string::npos);
  EXPECT_NE(file.find(key + "=4"), std::string::npos);

  writeFile(ledger, toGbk("[使用次数]\r\nbad=abc\r\nlead=7x\r\n"));
  EXPECT_EQ(ledgerGet(ledger, "bad"), 0);
  EXPECT_EQ(ledgerGet(ledger, "lead"), 7);
}

}  // namespace
}  // namespace quillary
