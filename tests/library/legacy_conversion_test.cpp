#include "library/legacy_conversion.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "library_fixture.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

using testing::LibraryFixture;
using testing::writeFile;

std::string hexPair(unsigned char b) {
  const char* digits = "0123456789abcdef";
  return {digits[b >> 4], digits[b & 15]};
}

struct ConversionFixture : LibraryFixture {
  std::vector<std::string> hints;
  ConversionFixture() {
    form.setObserver([this](ControlId id, std::string_view text, bool) {
      if (id == ctl::GenerateHint) hints.emplace_back(text);
    });
  }
  void run() {
    auto ctx = context();
    runLegacyConversion(ctx);
  }
};

TEST(LegacyConversion, TagIsNineUpperCaseDigitsOfTheMarkersDigest) {
  EXPECT_EQ(kLegacyMarker.size(), 12u);
  EXPECT_EQ(legacyTag(), "1C594E73A");
}

TEST(LegacyConversion, PairDecoding) {
  const std::string tag = legacyTag();
  auto enc = [](unsigned char plain) { return hexPair(plain ^ kLegacyMask); };
  struct Case {
    std::string body, expected;
  } cases[] = {
      {enc('A') + enc('b'), "Ab"},
      {"", ""},
      {enc('A') + "7", "A"},                // odd last character ignored
      {enc('A') + "zz" + enc('B'), "AB"},   // a pair without a number adds nothing
      {enc('A') + enc(0) + enc('B'), "A"},  // the text ends at the first zero byte
      // " 4" scans as 4: leading blanks are skipped.
      {" 4" + enc('D'), std::string(1, static_cast<char>(0x04 ^ kLegacyMask)) + "D"},
  };
  for (const auto& c : cases) EXPECT_EQ(unscrambleLegacyText(c.body + tag), c.expected) << c.body;

  // Upper and lower case digits decode alike.
  const std::string gbk = toGbk("段子：今天");
  std::string upper = scrambleLegacyText(gbk);
  std::string mixed = upper;
  for (std::size_t i = 0; i + 9 < mixed.size(); i += 3)
    mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
  EXPECT_EQ(unscrambleLegacyText(upper), gbk);
  EXPECT_EQ(unscrambleLegacyText(mixed), gbk);

  EXPECT_EQ(unscrambleLegacyText(enc('A') + "ABCDEF012"), "");  // wrong tag
  EXPECT_EQ(unscrambleLegacyText(tag.substr(1)), "");           // too short for a tag
  std::string lowerTag = upper;
  for (std::size_t i = lowerTag.size() - 9; i < lowerTag.size(); ++i)
    lowerTag[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerTag[i])));
  if (lowerTag != upper) {
    EXPECT_EQ(unscrambleLegacyText(lowerTag), "");  // the tag is compared case-sensitively
  }
}

TEST(LegacyConversion, ConvertsValidFilesKeepsUnreadableOnesAndReplacesOldText) {
  ConversionFixture f;
  const std::string gbk = toGbk("一个老段子\r\n第二行");
  writeFile(f.gif / "old.tx", scrambleLegacyText(gbk));
  writeFile(f.gif / "old.txt", "stale text");
  const std::string foreign = "0A1B2C" + std::string("NOTOURTAG");
  writeFile(f.gif / "foreign.tx", foreign);
  f.form.setText(ctl::LibraryFolder, pathToUtf8(f.runDir / "elsewhere"));  // not used
  f.run();

  EXPECT_EQ(readFileBytes(f.gif / "old.txt"), gbk);
  EXPECT_FALSE(std::filesystem::exists(f.gif / "old.tx"));
  EXPECT_EQ(readFileBytes(f.gif / "foreign.tx"), foreign);  // untouched
  EXPECT_FALSE(std::filesystem::exists(f.gif / "foreign.txt"));
  EXPECT_EQ(f.hints.front(), "正在转换旧数据，请稍后");
  EXPECT_EQ(f.hints.back(), "转换完成，开始生成文章");
  // One "正在转换：i请稍后" per converted file, i counting the listing.
  ASSERT_EQ(f.hints.size(), 3u);
  EXPECT_TRUE(f.hints[1] == "正在转换：1请稍后" || f.hints[1] == "正在转换：2请稍后") << f.hints[1];
  EXPECT_EQ(f.waits(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});
  EXPECT_TRUE(f.form.enabled(ctl::ConvertToText));
}

// A text that cannot be written keeps its only copy, the scrambled file, and the
// run says so instead of "转换完成".
TEST(LegacyConversion, TextThatCannotBeWrittenKeepsTheOldFile) {
  ConversionFixture f;
  const std::string scrambled = scrambleLegacyText("aaaa");
  writeFile(f.gif / "a.tx", scrambled);
  std::filesystem::create_directories(f.gif / "a.txt" /
                                      "inside");  // a folder where the text must go
  f.form.setChecked(ctl::ShowLog, true);
  auto ctx = f.context();
  try {
    runLegacyConversion(ctx);
    ADD_FAILURE() << "the run reported success";
  } catch (const JobFailed& e) {
    const std::string reason =
        "转换失败，原文件已保留：" + pathToUtf8(f.gif / "a.txt") + "：这是一个文件夹";
    EXPECT_EQ(std::string(e.what()), "1个文件转换出错：" + reason);
    EXPECT_EQ(f.hints.back(), e.what());
    EXPECT_EQ(f.form.text(ctl::LogBox), reason + "\r\n\r\n");
  }
  EXPECT_EQ(readFileBytes(f.gif / "a.tx"), scrambled);
  EXPECT_TRUE(f.form.enabled(ctl::ConvertToText));
}

TEST(LegacyConversion, EmptyFolderGoesStraightToTheLastText) {
  ConversionFixture f;
  f.run();
  EXPECT_EQ(f.hints,
            (std::vector<std::string>{"正在转换旧数据，请稍后", "转换完成，开始生成文章"}));
  EXPECT_TRUE(f.form.enabled(ctl::ConvertToText));
  EXPECT_TRUE(f.waits().empty());
}

TEST(LegacyConversion, StopDuringTheWaitLeavesConvertedFilesConverted) {
  ConversionFixture f;
  writeFile(f.gif / "a.tx", scrambleLegacyText("aaaa"));
  writeFile(f.gif / "b.tx", scrambleLegacyText("bbbb"));
  testing::StopAfterPacer pacer(f.stop, 1);
  auto ctx = f.context(pacer);
  EXPECT_THROW(convertLegacyItems(ctx).ignoreFailure(), JobStopped);
  // Exactly one was converted; the other keeps its scrambled form.
  const auto names = testing::fileNames(f.gif);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE((names == std::vector<std::string>{"a.txt", "b.tx"}) ||
              (names == std::vector<std::string>{"a.tx", "b.txt"}));
  EXPECT_FALSE(f.form.enabled(ctl::ConvertToText));  // no step after the stop
}

}  // namespace
}  // namespace quillary
