#include "support/text_codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillary {
namespace {

using namespace std::string_literals;

TEST(TextCodec, ToGbkConvertsAndReplacesWhatGbkCannotHold) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {"你好", "\xC4\xE3\xBA\xC3"},
      {"€", "\x80"},           // code page 936 holds the euro sign in one byte
      {"a😀b", "a?b"},          // outside the BMP: one "?" for the whole character
      {"xก中", "x?\xD6\xD0"},  // Thai is not in GBK; the next character survives
      {"a\xFF"
       "b",
       "a?b"},               // invalid UTF-8 byte
      {"a\xE4\xBD", "a??"},  // truncated sequence at the end
      {"\xE4\xBD"
       "a",
       "??a"},             // truncated sequence before ASCII
      {"a\0b"s, "a\0b"s},  // zero bytes pass through
  };
  for (const auto& c : cases) EXPECT_EQ(toGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(TextCodec, FromGbkDecodesAndReplacesInvalidBytes) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\xC4\xE3\xBA\xC3 ok", "你好 ok"},
      {"\x80", "€"},
      {"\xFF"
       "a",
       "\xEF\xBF\xBD"
       "a"},                             // invalid lead byte alone
      {"\x81\x7F", "\xEF\xBF\xBD\x7F"},  // invalid trail: the ASCII byte is kept
      {"ab\xC4", "ab\xEF\xBF\xBD"},      // lead byte cut off at the end
      {"\xA2\x41x", "\xEF\xBF\xBDx"},    // well-formed pair without a mapping: one character
      {"\xA1\x40\xC4\xE3", "\xEF\xBF\xBD你"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromGbk(c.gbk), c.utf8);
}

TEST(TextCodec, UndeclaredTextIsUtf8WhenValidOtherwiseGb18030) {
  struct Case {
    std::string bytes;
    std::string text;
    bool lossless;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"abc 你好", "abc 你好", true},
      {"\xB2\xE2\xCA\xD4", "测试", true},         // GBK
      {"\x81\x30\x81\x30", "\xC2\x80", true},     // a four-byte GB18030 sequence
      {"\xB2\xE2\xFF", "测\xEF\xBF\xBD", false},  // neither: the bad byte is marked
      {"\xB2\xE2\xCA", "测\xEF\xBF\xBD", false},  // cut off at the end
  };
  for (const auto& c : cases) {
    const DecodedText decoded = decodeUndeclared(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.lossless, c.lossless) << c.bytes;
    EXPECT_TRUE(isValidUtf8(decoded.text));
  }
}

TEST(TextCodec, GbkRoundTripOfEveryDoubleByteCharacterWeUse) {
  const std::string text = "笑话大全：今天天气很好，我们去公园玩吧！①②③《》“”…—€";
  EXPECT_EQ(fromGbk(toGbk(text)), text);
}

TEST(TextCodec, GbkLengthCountsAsTheGbkBytesWouldBe) {
  struct Case {
    std::string utf8;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"", 0},  {"abc", 3}, {"你好", 4}, {"a你b", 4},   {"€", 1},
      {"😀", 1}, {"ก", 1},   {"\xFF", 1}, {"，。！", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(gbkLength(c.utf8), c.length) << c.utf8;

  const std::string mixed = "Hello 世界 € 😀 กข \xFF 《标题》 end\r\n";
  EXPECT_EQ(gbkLength(mixed), toGbk(mixed).size());

  std::string emoji;
  for (int i = 0; i < 5000; ++i) emoji += "中😀";
  EXPECT_EQ(toGbk(emoji).size(), 15000u);
  EXPECT_EQ(toGbk(emoji).substr(0, 6), "\xD6\xD0?\xD6\xD0?");
}

TEST(TextCodec, CharacterCountAndFirstCharactersTreatCrLfAsOne) {
  EXPECT_EQ(characterCount(""), 0u);
  EXPECT_EQ(characterCount("a\r\nb"), 3u);
  EXPECT_EQ(characterCount("\r\r\n\n"), 3u);
  EXPECT_EQ(characterCount("你好😀"), 3u);

  EXPECT_EQ(firstCharacters("a\r\n你b", 3), "a\r\n你");
  EXPECT_EQ(firstCharacters("a\r\n你b", 2), "a\r\n");
  EXPECT_EQ(firstCharacters("你好", 1), "你");
  EXPECT_EQ(firstCharacters("你好", 10), "你好");
  EXPECT_EQ(firstCharacters("abc", 0), "");
}

TEST(TextCodec, UrlEncodeByteForByte) {
  struct Case {
    std::string bytes;
    bool keep;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"a b&~", true, "a+b%26%7E"},
      {"A", false, "%41"},
      {"a b", false, "%61+%62"},
      {"'()*-._!", true, "'()*-._%21"},
      {"'()*-._", false, "%27%28%29%2A%2D%2E%5F"},
      {"Zz09", true, "Zz09"},
      {"x\0y"s, true, "xy"},      // zero bytes are dropped
      {"你", true, "%E4%BD%A0"},  // bytes, upper-case hex
      {"\xFF\x80/?=+%", true, "%FF%80%2F%3F%3D%2B%25"},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncode(c.bytes, c.keep), c.encoded) << c.bytes;
}

TEST(TextCodec, Md5HexOfKnownMessages) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  // Exactly the given bytes: an embedded zero byte counts.
  EXPECT_NE(md5Hex("a\0b"s), md5Hex("a"));
  EXPECT_EQ(md5Hex("a\0b"s).size(), 32u);
}

TEST(TextCodec, SplitTextKeepsEmptyPiecesButNotAnEmptyRest) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"a,b", ",", {"a", "b"}},
      {"a,b,", ",", {"a", "b"}},
      {",", ",", {""}},
      {",,", ",", {"", ""}},
      {"a,,b", ",", {"a", "", "b"}},
      {"一\r\n\r\n二\r\n", "\r\n", {"一", "", "二"}},
      {"a[x]b[x]", "[x]", {"a", "b"}},
      {"你好", "\xBD", {"你好"}},  // never matches inside a character
      // An ASCII delimiter is found in text that is not valid UTF-8 too.
      {"a\xE4\r\n\xBD"
       "b\r\n",
       "\r\n",
       {"a\xE4",
        "\xBD"
        "b"}},
      {"\xC4\xE3\r\n\xBA\xC3", "\r\n", {"\xC4\xE3", "\xBA\xC3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitText(c.text, c.delimiter), c.pieces) << c.text;
}

}  // namespace
TEST(TextCodec, EscapeHtmlChangesOnlyWhatMarkupWouldRead) {
  struct Case {
    std::string text;
    std::string inText;
    std::string inAttribute;
  } cases[] = {
      {"猫咪跳舞 \"quoted\" it's", "猫咪跳舞 \"quoted\" it's",
       "猫咪跳舞 &quot;quoted&quot; it&#39;s"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a &lt; b & c", "a &amp;lt; b &amp; c", "a &amp;lt; b &amp; c"},
      {std::string("\xFF\0x", 3), std::string("\xFF\0x", 3), std::string("\xFF\0x", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeHtml(c.text), c.inText);
    EXPECT_EQ(escapeHtml(c.text, true), c.inAttribute);
    EXPECT_EQ(unescapeHtml(c.inText), c.text);
    EXPECT_EQ(unescapeHtml(c.inAttribute), c.text);
  }
  EXPECT_EQ(unescapeHtml("&nbsp; &amp &#60;"), "&nbsp; &amp &#60;");  // only what escapeHtml writes
}

}  // namespace quillary
