/*
 * Exercises RegexMatcher, which compiles a pattern and runs it over a subject in one compile call,
 * keeping every match, or only the first with global off, for later reads. Matches and groups are
 * read by 1-based index, and replaceAll rewrites the subject with $ references in the manner of
 * ECMAScript's replace. By default matching is case-insensitive, multiline and global. A rejected
 * pattern or a match that runs into resource limits makes compile return false and empties every
 * result, the pattern included. collapseBlankLines is checked at the end.
 */
#include "support/regex_matcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillary {
namespace {

// Skips lazily to "charset=", takes one optional character that is not a word character, such as a
// quote, and captures the name that follows.
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// The alternatives remove comments, scripts and styles whole before the general tag form can match
// their insides, and entities of up to 8 characters.
constexpr const char* kMarkupPattern =
    "<!--[\\s\\S]*?-->|<script[\\s\\S]*?</script>|<style[\\s\\S]*?</style>|<[^>]+>|&.{1,8};";

TEST(RegexMatcher, CharsetPatternIgnoresCaseByDefault) {
  RegexMatcher m;
  const std::string page =
      "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
      "CHARSET=GB2312\"></HEAD>";
  ASSERT_TRUE(m.compile(kCharsetPattern, page));
  EXPECT_EQ(m.matchCount(), 1);
  // The first argument is the match and the second the group, both counted from 1.
  EXPECT_EQ(m.subMatchText(1, 1), "GB2312");
  EXPECT_EQ(m.subMatchCount(), 1);
  EXPECT_EQ(m.pattern(), kCharsetPattern);

  ASSERT_TRUE(m.compile(kCharsetPattern, "<meta charset=\"utf-8\">"));
  EXPECT_EQ(m.subMatchText(1, 1), "utf-8");

  // The same page no longer matches once case counts, because it is written in upper case.
  ASSERT_TRUE(m.compile(kCharsetPattern, page, {.caseSensitive = true}));
  EXPECT_EQ(m.matchCount(), 0);
}

TEST(RegexMatcher, NoMatchIsStillASuccessWithEmptyResults) {
  RegexMatcher m;
  ASSERT_TRUE(m.compile(kCharsetPattern, "<html>no declaration</html>"));
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_EQ(m.subMatchText(1, 1), "");
  EXPECT_EQ(m.matchText(1), "");
  EXPECT_EQ(m.subMatchCount(), 0);
  // With no match replaceAll returns the subject unchanged.
  EXPECT_EQ(m.replaceAll("x"), "<html>no declaration</html>");
}

TEST(RegexMatcher, RejectedPatternGivesFalseAndEmptyResults) {
  for (const char* bad : {"(", "a{2,1}", "[b-a]", "(?<n>a)\\k<m>", "\\"}) {
    RegexMatcher m;
    // Compiling "a" first gives 3 matches, so the checks below show that a failure discards them.
    ASSERT_TRUE(m.compile("a", "aaa"));
    EXPECT_FALSE(m.compile(bad, "aaa")) << bad;
    EXPECT_EQ(m.pattern(), "") << bad;
    EXPECT_EQ(m.matchCount(), 0) << bad;
    EXPECT_EQ(m.matchText(1), "") << bad;
    EXPECT_EQ(m.subMatchCount(), 0) << bad;
    EXPECT_EQ(m.replaceAll("x"), "") << bad;
  }
}

// Backtracking that runs into PCRE2's limits is a failure, not "no more matches"
// after the ones found before it.
TEST(RegexMatcher, ResourceLimitIsAFailure) {
  RegexMatcher m;
  // The two x matches found before the backtracking blow-up are discarded too, so the count is 0.
  EXPECT_FALSE(m.compile("(a+)+b|x", "x x " + std::string(40, 'a') + "c"));
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_TRUE(m.compile("(a+)+b|x", "x x " + std::string(40, 'a') + "b"));
  // The two x's and the run of a's ending in b.
  EXPECT_EQ(m.matchCount(), 3);
}

// Dialect points: count the matches of a pattern in a subject with the defaults
// (case-insensitive, multiline, global).
TEST(RegexMatcher, DialectTable) {
  struct Case {
    std::string pattern;
    std::string subject;
    int matches;
  };
  const std::vector<Case> cases = {
      {"a.b", "a\nb", 0},                     // "." stops at the line feed...
      {"a.b", "a\rb", 1},                     // ...but not at the carriage return
      {"\\s", " \t\r\n\f\v", 6},              // ASCII white space
      {"\\s", "\xC2\xA0\xE3\x80\x80", 0},     // no-break and ideographic space are not
      {"\\w+", "abc_1 你好", 1},              // "\w" is ASCII
      {"ÄB", "äb", 1},                        // case folding beyond ASCII
      {"<b>.+?</b>", "<b>1</b><b>2</b>", 2},  // lazy
      {"<b>.+</b>", "<b>1</b><b>2</b>", 1},   // greedy
      {"[\\s\\S]+", "one\r\ntwo\n", 1},
      {"^b", "a\nb", 1},  // multiline by default
      {"a$", "a\nb", 1},
      {"(a)|b\\1", "b", 1},  // unset group reference matches empty
      {"你.", "你好你们", 2},
  };
  for (const auto& c : cases) {
    RegexMatcher m;
    ASSERT_TRUE(m.compile(c.pattern, c.subject)) << c.pattern;
    EXPECT_EQ(m.matchCount(), c.matches) << c.pattern << " over " << c.subject;
  }

  RegexMatcher m;
  // With multiline off "^" matches only at the start of the subject.
  ASSERT_TRUE(m.compile("^b", "a\nb", {.multiline = false}));
  EXPECT_EQ(m.matchCount(), 0);
  ASSERT_TRUE(m.compile("a$", "a\n", {.multiline = false}));
  EXPECT_EQ(m.matchCount(), 0);  // "$" is the very end, as in ECMAScript
}

TEST(RegexMatcher, ReplacementReferences) {
  struct Case {
    std::string pattern;
    std::string subject;
    std::string replacement;
    std::string result;
  };
  // "$$" gives one "$" per match, so the two o's of "foo" give "f$$". In "$10" with one group,
  // "$1" gives "o" and the "0" stays, so "fo" becomes "fo0".
  const std::vector<Case> cases = {
      {"(\\w+) (\\w+)", "hello world", "$2 $1", "world hello"},
      {"o", "foo", "[$&]", "f[o][o]"},
      {"o", "foo", "$$", "f$$"},
      {"(o)", "fo", "$2$0$", "f$2$0$"},       // unknown references stay literal
      {"(o)", "fo", "$10", "fo0"},            // $10 falls back to $1 then "0"
      {"(a)|(b)", "ab", "<$1$2>", "<a><b>"},  // a group without part gives empty
      {"b", "abc", "[$`|$']", "a[a|c]c"},
  };
  for (const auto& c : cases) {
    RegexMatcher m;
    ASSERT_TRUE(m.compile(c.pattern, c.subject)) << c.pattern;
    EXPECT_EQ(m.replaceAll(c.replacement), c.result) << c.pattern << " -> " << c.replacement;
  }
}

TEST(RegexMatcher, GlobalOffReplacesAndFindsOnlyTheFirst) {
  RegexMatcher m;
  ASSERT_TRUE(m.compile("\\d", "a1b2c3", {.global = false}));
  EXPECT_EQ(m.matchCount(), 1);
  // With global off only the first digit counts and is replaced.
  EXPECT_EQ(m.replaceAll("#"), "a#b2c3");
  ASSERT_TRUE(m.compile("\\d", "a1b2c3"));
  EXPECT_EQ(m.matchCount(), 3);
  EXPECT_EQ(m.matchText(3), "3");
  // Indexes past the match count give empty text.
  EXPECT_EQ(m.matchText(4), "");
  EXPECT_EQ(m.replaceAll("#"), "a#b#c#");
}

TEST(RegexMatcher, SubMatchesByIndex) {
  RegexMatcher m;
  // "1x" fills both groups; "2" fills only the first, since "(x)?" takes no part there.
  ASSERT_TRUE(m.compile("(\\d)(x)?", "1x 2"));
  EXPECT_EQ(m.subMatchCount(), 2);
  EXPECT_EQ(m.subMatchText(1, 1), "1");
  EXPECT_EQ(m.subMatchText(1, 2), "x");
  EXPECT_EQ(m.subMatchText(2, 1), "2");
  EXPECT_EQ(m.subMatchText(2, 2), "");  // took no part
  EXPECT_EQ(m.subMatchText(2, 3), "");  // no such group
  EXPECT_EQ(m.subMatchText(3, 1), "");  // no such match
  // Index 0 is valid for neither the match nor the group.
  EXPECT_EQ(m.subMatchText(0, 0), "");
}

TEST(RegexMatcher, QuoteEscapeStandsForDoubleQuote) {
  const std::string subject = "<a href=\"http://x/1.gif\">";
  RegexMatcher m;
  ASSERT_TRUE(m.compile("href=#引号(.+?)#引号", subject, {.quoteEscape = true}));
  EXPECT_EQ(m.subMatchText(1, 1), "http://x/1.gif");
  // With quoteEscape each "#引号" is turned into a double quote in the stored pattern.
  EXPECT_EQ(m.pattern(), "href=\"(.+?)\"");
  ASSERT_TRUE(m.compile("href=#引号(.+?)#引号", subject));
  EXPECT_EQ(m.matchCount(), 0);
}

TEST(RegexMatcher, EmptyMatchesAdvanceByWholeCharacters) {
  RegexMatcher m;
  ASSERT_TRUE(m.compile("x*", "中文"));
  // "x*" matches empty before 中, between the two characters and at the end: 3 matches, each a
  // whole character apart, not a byte.
  EXPECT_EQ(m.matchCount(), 3);
  EXPECT_EQ(m.replaceAll("-"), "-中-文-");

  ASSERT_TRUE(m.compile("a*", "baaac"));
  // The empty match at 0, "aaa", the empty match before c and the one at the end each give "-".
  EXPECT_EQ(m.replaceAll("-"), "-b--c-");  // as ECMAScript's replace gives it
}

TEST(RegexMatcher, InvalidUtf8SubjectIsHandled) {
  const std::string subject =
      "a\xFF"
      "b\xE4\xBD";
  RegexMatcher m;
  ASSERT_TRUE(m.compile(".", subject));
  // Only a and b match: the stray byte and the cut-off two-byte sequence match nothing.
  EXPECT_EQ(m.matchCount(), 2);  // invalid bytes match nothing
  ASSERT_TRUE(m.compile("", subject));
  // Empty matches step over each invalid byte one at a time.
  EXPECT_EQ(m.replaceAll("|"), "|a|\xFF|b|\xE4|\xBD|");
  ASSERT_TRUE(m.compile("b", subject));
  EXPECT_EQ(m.replaceAll("B"),
            "a\xFF"
            "B\xE4\xBD");
}

TEST(RegexMatcher, MarkupRemovalAcrossLinesAndLargeInput) {
  const std::string page =
      "<html><!-- one\r\ntwo --><style>\r\np{}\r\n</style><SCRIPT>\r\nvar a=1;\r\n</SCRIPT>"
      "<p class=\"x\">第一段&nbsp;文字</p>\r\n<br/>结束&amp;</html>";
  RegexMatcher m;
  ASSERT_TRUE(m.compile(kMarkupPattern, page));
  // The CR LF between </p> and <br/> is plain text and stays; &nbsp; and &amp; go whole.
  EXPECT_EQ(m.replaceAll(""), "第一段文字\r\n结束");

  // A long comment must neither crash nor take a pathological path.
  const std::string big = "<!--" + std::string(2 * 1024 * 1024, 'x') + "-->after";
  ASSERT_TRUE(m.compile(kMarkupPattern, big));
  // The lazy comment branch has to cross 2 MiB of text without hitting the limits that fail
  // compile.
  EXPECT_EQ(m.replaceAll(""), "after");
}

TEST(RegexMatcher, CopyHoldsItsOwnSubjectAndMatches) {
  RegexMatcher a;
  ASSERT_TRUE(a.compile("b", "abc"));
  RegexMatcher b(a);
  ASSERT_TRUE(a.compile("z", "zzz"));
  // b kept its own subject and matches when a was compiled again.
  EXPECT_EQ(b.replaceAll("B"), "aBc");
  EXPECT_EQ(a.replaceAll("Z"), "ZZZ");
  b = a;
  // Assignment copies a's three matches over "zzz".
  EXPECT_EQ(b.matchCount(), 3);
}

TEST(RegexMatcher, CollapseBlankLines) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Lines that hold only spaces or tabs are removed along with empty ones. The kept line ends, CR
  // LF or LF, stay as they were, and so does a final line end.
  const std::vector<Case> cases = {
      {"first\r\n\r\n   \r\nsecond", "first\r\nsecond"},
      {"a\r\n\t \r\n\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"a\nb", "a\nb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(collapseBlankLines(c.text), c.result);
}

}  // namespace
}  // namespace quillary
