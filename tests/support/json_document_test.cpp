/*
 * Exercises JsonDocument, a JSON tree that is read and changed through path strings in ECMAScript
 * style such as "a.b[1]['c d']", by parsing sample texts and checking the text, JSON, type and
 * number each read gives back. A failed parse or an unresolved path never throws: it yields empty
 * text, JsonNone, false or "null". Numbers are held as doubles and turned into text by
 * ECMAScript's rules. A root that is itself a JSON string is parsed a second time from its content
 * unless it is asked for as a literal. Strings written by set keep their backslashes unescaped in
 * JSON output, while every text read returns them as they were given.
 */
#include "support/json_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillary {
namespace {

constexpr const char* kReply =
    R"({"from":"zh","to":"en","trans_result":[{"src":"hello","dst":"\u4f60\u597d\uff0c\u4e16\u754c"}]})";

TEST(JsonDocument, TranslationReplyByBothPathForms) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(kReply));
  // Dot form, single-quoted bracket and double-quoted bracket must all reach the same node.
  EXPECT_EQ(doc.getText("trans_result[0].dst"), "你好，世界");
  EXPECT_EQ(doc.getText("['trans_result'][0].dst"), "你好，世界");
  EXPECT_EQ(doc.getText("[\"trans_result\"][0][\"dst\"]"), "你好，世界");
  // An index one past the end gives empty text, not an error.
  EXPECT_EQ(doc.getText("trans_result[1].dst"), "");

  // A second parse replaces the whole tree, so the earlier trans_result can no longer be reached.
  ASSERT_TRUE(doc.parse(R"({"error_code":"54001","error_msg":"Invalid Sign"})"));
  EXPECT_EQ(doc.getText("trans_result[0].dst"), "");
  EXPECT_EQ(doc.getText("error_code"), "54001");
}

TEST(JsonDocument, FailedParseLeavesNullAndEmptyReads) {
  // Each input fails for its own reason: empty, a bare word, a cut-off object, single-quoted
  // names, a trailing comma, text after a complete value, and a byte that is not valid UTF-8
  // inside a string.
  for (const char* text :
       {"", "not json", "{\"a\":", "{'a':1}", "[1,]", "{\"a\":1} x", "\"\xFF\""}) {
    JsonDocument doc;
    EXPECT_FALSE(doc.parse(text)) << text;
    EXPECT_EQ(doc.getText(""), "") << text;
    EXPECT_EQ(doc.getText("a"), "") << text;
    EXPECT_EQ(doc.typeOf(""), JsonNone) << text;
    EXPECT_FALSE(doc.exists("")) << text;
    // After a failed parse the root is null, so toJson gives "null", unlike a fresh document,
    // which gives "{}".
    EXPECT_EQ(doc.toJson(), "null") << text;
  }
}

// A lone surrogate escape in one string costs that character, not the document.
TEST(JsonDocument, UnpairedSurrogateEscapesBecomeReplacementCharacters) {
  // Pairs a JSON text with the UTF-8 text expected back from member a.
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"({"a":"x\ud800y"})", "x\xEF\xBF\xBDy"},
      {R"({"a":"\udc00"})", "\xEF\xBF\xBD"},
      {R"({"a":"\ud800\u0041"})",
       "\xEF\xBF\xBD"
       "A"},
      {R"({"a":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},  // a proper pair stays one character
      {R"({"a":"\\ud800"})", "\\ud800"},                // an escaped backslash, no escape
      {R"({"a":"\ud800\ud800\udc00"})", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    JsonDocument doc;
    // Every case parses, because a lone surrogate never fails the document.
    EXPECT_TRUE(doc.parse(c.json)) << c.json;
    EXPECT_EQ(doc.getText("a"), c.text) << c.json;
  }
}

TEST(JsonDocument, ParseErrorRecord) {
  JsonDocument doc;
  JsonParseError error;
  EXPECT_FALSE(doc.parse("{\n  \"a\": x\n}", false, &error));
  EXPECT_NE(error.number, 0);
  EXPECT_FALSE(error.description.empty());
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.column, 8);
  // sourceText is the failing line without its line end.
  EXPECT_EQ(error.sourceText, "  \"a\": x");

  EXPECT_TRUE(doc.parse("{}", false, &error));
  // A reused error record therefore never reports an earlier failure.
  EXPECT_EQ(error.number, 0);  // cleared by a good parse
}

TEST(JsonDocument, StringRootIsReadAgainUnlessLiteral) {
  struct Case {
    std::string text;
    bool asLiteral;
    bool result;
    std::string json;
  };
  // The second read accepts array, string and number content but fails on object content, on
  // "null" and on text that is not JSON, leaving the root null; asLiteral keeps the string as it
  // is.
  const std::vector<Case> cases = {
      {R"("[1,\"a\"]")", false, true, R"([1,"a"])"},
      {R"("{\"a\":1}")", false, false, "null"},
      {R"("\"x\"")", false, true, R"("x")"},
      {R"("12")", false, true, "12"},
      {R"("null")", false, false, "null"},
      {R"("plain text")", false, false, "null"},
      {R"("[1,\"a\"]")", true, true, R"("[1,\"a\"]")"},
      {R"("{\"a\":1}")", true, true, R"("{\"a\":1}")"},
  };
  for (const auto& c : cases) {
    JsonDocument doc;
    EXPECT_EQ(doc.parse(c.text, c.asLiteral), c.result) << c.text;
    EXPECT_EQ(doc.toJson(), c.json) << c.text;
  }
}

TEST(JsonDocument, PathForms) {
  JsonDocument doc;
  // The member names cover a space, a quote, a leading "$", an underscore and a leading digit,
  // which only the bracket form can reach.
  ASSERT_TRUE(doc.parse(
      R"({"a":{"b":[10,{"c d":"space","e'f":"quote"}]},"$x":1,"_y2":2,"0k":3,"s":"str"})"));
  struct Case {
    std::string path;
    std::string text;
  };
  // A path that reaches an array reads it as its elements joined by commas, with an object shown
  // as "[object Object]". A name that starts with a digit needs brackets, strings have no length
  // or index, and indexes that are negative or too large resolve to nothing.
  const std::vector<Case> cases = {
      {"a.b[0]", "10"},
      {"a.b[1]['c d']", "space"},
      {"a['b'][1][\"e'f\"]", "quote"},
      {"['a'].b[1]['e\\'f']", "quote"},
      {"$x", "1"},
      {"_y2", "2"},
      {"['0k']", "3"},
      {"a.b", "10,[object Object]"},
      // Resolving to nothing, or not a path at all.
      {"0k", ""},
      {"a.b[2]", ""},
      {"a.b[99999999999999999999]", ""},
      {"a.missing.c", ""},
      {"s.length", ""},
      {"s[0]", ""},
      {"a..b", ""},
      {"a.", ""},
      {".a", ""},
      {"a[", ""},
      {"a[x]", ""},
      {"a['b]", ""},
      {"a b", ""},
      {"a.b[-1]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.getText(c.path), c.text) << c.path;
  // The root is an object, and 15 is the length of "[object Object]".
  EXPECT_EQ(doc.getText("").substr(0, 15), "[object Object]");
}

TEST(JsonDocument, NumberTextFollowsEcmaScript) {
  struct Case {
    double value;
    std::string text;
  };
  // Integers print in full below 1e21 and in exponent form from 1e21 on, with a "+". Values below
  // 1e-6 use an exponent without "+", -0 prints as "0", and other values take the shortest digits
  // that read back to the same double, such as 0.30000000000000004.
  const std::vector<Case> cases = {
      {3, "3"},
      {-3, "-3"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {100, "100"},
      {123456789012, "123456789012"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-0.0, "0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberToText(c.value), c.text);
}

TEST(JsonDocument, TextOfValues) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(
      R"({"n":3,"f":2.50,"big":12345678901234567890123,"t":true,"z":null,"arr":[1,"a"],)"
      R"("nested":[1,null,[2,[3]],{"k":1},false],"o":{"k":1},"e":"","i":9007199254740993})"));
  struct Case {
    std::string path;
    std::string text;
  };
  // Null reads as empty text, so inside "nested" it leaves two commas side by side, and nested
  // arrays are flattened into the one comma list.
  const std::vector<Case> cases = {
      {"n", "3"},
      {"f", "2.5"},
      {"big", "1.2345678901234568e+22"},
      {"i", "9007199254740992"},  // numbers are doubles, as in ECMAScript
      {"t", "true"},
      {"z", ""},
      {"arr", "1,a"},
      {"nested", "1,,2,3,[object Object],false"},
      {"o", "[object Object]"},
      {"e", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.getText(c.path), c.text) << c.path;
  // With the second argument true an object comes back as JSON, but null still reads as empty.
  // getJson gives "null" for it and "" only for a member that is missing.
  EXPECT_EQ(doc.getText("o", true), R"({"k":1})");
  EXPECT_EQ(doc.getText("z", true), "");
  EXPECT_EQ(doc.getJson("z"), "null");
  EXPECT_EQ(doc.getJson("missing"), "");
}

TEST(JsonDocument, JsonTextEscapingSet) {
  struct Case {
    std::string input;   // JSON string literal content as parsed
    std::string output;  // as written back
  };
  // The escaped set is narrower than whole Unicode ranges: neighbours such as U+0605, U+200B,
  // U+2010 and U+2030 are written raw while the code points around them are escaped.
  const std::vector<Case> cases = {
      {R"(\b\t\n\f\r\"\\)", R"(\b\t\n\f\r\"\\)"},
      {R"(\u0000\u0001\u001f)", R"(\u0000\u0001\u001f)"},
      {R"(\u007f\u0080\u009f\u00a0)", "\\u007f\\u0080\\u009f\xC2\xA0"},
      {R"(\u00ad\u0600\u0604\u0605\u070f)", "\\u00ad\\u0600\\u0604\xD8\x85\\u070f"},
      {R"(\u17b4\u17b5\u200b\u200c\u200f\u2010)",
       "\\u17b4\\u17b5\xE2\x80\x8B\\u200c\\u200f\xE2\x80\x90"},
      {R"(\u2028\u202f\u2030\u2060\u206f)", "\\u2028\\u202f\xE2\x80\xB0\\u2060\\u206f"},
      {R"(\ufeff\ufff0\uffff\ufffd)", "\\ufeff\\ufff0\\uffff\\ufffd"},
      {R"(/<>&'中\ud83d\ude00)", "/<>&'中😀"},
  };
  for (const auto& c : cases) {
    JsonDocument doc;
    // Each case is wrapped in an array, because a bare string root would be parsed a second time.
    ASSERT_TRUE(doc.parse("[\"" + c.input + "\"]")) << c.input;
    EXPECT_EQ(doc.toJson(), "[\"" + c.output + "\"]") << c.input;
  }
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({ "a" : [ 1 , 2.0 , { "b" : null } ] })"));
  // Whitespace is dropped and 2.0 is written back as the number text "2".
  EXPECT_EQ(doc.toJson(), R"({"a":[1,2,{"b":null}]})");
  doc.setNumber("n", std::numeric_limits<double>::infinity());
  // A number that is not finite is written as null in JSON, while its text read still gives
  // "Infinity".
  EXPECT_EQ(doc.getJson("n"), "null");
  EXPECT_EQ(doc.getText("n"), "Infinity");
}

TEST(JsonDocument, BackslashMarker) {
  JsonDocument doc;
  // set stores the string with a marker, so its backslash passes into the JSON output as written
  // while getText returns the original.
  ASSERT_TRUE(doc.set("a", "a\\b"));
  EXPECT_EQ(doc.getText("a"), "a\\b");
  EXPECT_EQ(doc.toJson(), R"({"a":"a\b"})");
  EXPECT_EQ(doc.getJson("a"), R"("a\b")");
  EXPECT_EQ(doc.getText("", true), R"({"a":"a\b"})");

  // The caller's own JSON escapes reach the output unescaped.
  ASSERT_TRUE(doc.set("u", "x\\u0041"));
  JsonDocument reread;
  ASSERT_TRUE(reread.parse(doc.toJson()));
  EXPECT_EQ(reread.getText("u"), "xA");

  // A sub-document is a parse of the JSON text, marker undone: the caller's escapes
  // are read there, and a backslash that is no escape spoils the text.
  EXPECT_EQ(doc.getDocument("").getText("u"), "xA");

  // Element reads undo the marker too.
  ASSERT_TRUE(doc.setRaw("list", "[]"));
  ASSERT_TRUE(doc.set("list[0]", "c:\\dir"));
  EXPECT_EQ(doc.getElementText("list", 0), "c:\\dir");
  EXPECT_EQ(doc.getElementText("list", 0, true), "\"c:\\dir\"");
  // The element holds "c:\dir", and "\d" is no JSON escape, so the parse behind getDocument fails
  // and leaves an empty document.
  EXPECT_FALSE(doc.getDocument("list").exists(""));
  ASSERT_TRUE(doc.setRaw("objects", "[{}]"));
  ASSERT_TRUE(doc.set("objects[0].v", "x\\u0041"));
  // An element document is parsed from the element's JSON in the same way, so the caller's escape
  // is decoded there too.
  EXPECT_EQ(doc.getElementDocument("objects", 0).getText("v"), "xA");

  // Strings stored by append are not marked: their backslashes are escaped.
  ASSERT_TRUE(doc.append("plain", "a\\b"));
  // append escapes the backslash, so the JSON shows it doubled, and the element text read restores
  // a single one.
  EXPECT_EQ(doc.getJson("plain"), R"(["a\\b"])");
  EXPECT_EQ(doc.getElementText("plain", 0), "a\\b");
}

TEST(JsonDocument, SetStoresTextAndWritesOnlyWhereTheParentExists) {
  JsonDocument doc;
  // A fresh document holds an empty object, so set works without an earlier parse.
  EXPECT_EQ(doc.toJson(), "{}");
  EXPECT_TRUE(doc.set("a", "1"));
  // set always stores a string, even for "1" or for JSON text such as the value of b.
  EXPECT_EQ(doc.typeOf("a"), JsonString);
  EXPECT_TRUE(doc.set("a", "2"));  // replaced in place
  EXPECT_TRUE(doc.set("b", "{\"x\":1}"));
  EXPECT_EQ(doc.toJson(), R"({"a":"2","b":"{\"x\":1}"})");
  // set writes only where the parent already exists as an object. A missing parent, a string
  // parent or a text that is not a path each fail, and the next check shows the document
  // unchanged.
  EXPECT_FALSE(doc.set("missing.child", "x"));
  EXPECT_FALSE(doc.set("a.child", "x"));  // into a string
  EXPECT_FALSE(doc.set("a b", "x"));      // not a path
  EXPECT_EQ(doc.toJson(), R"({"a":"2","b":"{\"x\":1}"})");

  // Invalid UTF-8 is stored repaired, so the document still serialises.
  EXPECT_TRUE(doc.set("bad", "x\xFFy"));
  // The byte that is not valid UTF-8 is replaced by U+FFFD.
  EXPECT_EQ(doc.getText("bad"), "x\xEF\xBF\xBDy");
}

TEST(JsonDocument, SetAsObjectMergesOrReplaces) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"o":{"s":"old","b":false,"sub":{"k":"v"},"l":[1]},"n":5})"));
  // Merging replaces scalars, merges nested objects member by member, joins arrays as [1] followed
  // by [2,3] and adds new members, null included.
  EXPECT_TRUE(doc.set("o", R"({"s":"new","b":true,"sub":{"k2":"v2"},"l":[2,3],"add":null})", true));
  EXPECT_EQ(doc.getJson("o"),
            R"({"s":"new","b":true,"sub":{"k":"v","k2":"v2"},"l":[1,2,3],"add":null})");

  // A number or null in the way fails the whole merge and leaves the document as it was.
  const std::string before = doc.toJson();
  // The merge is checked as a whole, so the string member s is not changed either, as the
  // comparison with before shows.
  EXPECT_FALSE(doc.set("o", R"({"s":"changed","add":1})", true));
  EXPECT_FALSE(doc.set("", R"({"n":6})", true));
  EXPECT_EQ(doc.toJson(), before);

  // Where the path holds no object the value is read twice and replaces it.
  EXPECT_TRUE(doc.set("n", R"("[1,2]")", true));
  EXPECT_EQ(doc.getJson("n"), "[1,2]");
  // An empty text in object mode makes an empty object.
  EXPECT_TRUE(doc.set("fresh", "", true));
  EXPECT_EQ(doc.getJson("fresh"), "{}");
  // An unparsable value fails and creates no member.
  EXPECT_FALSE(doc.set("fresh2", "not json", true));
  EXPECT_FALSE(doc.exists("fresh2"));
}

TEST(JsonDocument, SetRawReadsTwiceAndKeepsTheValueOnFailure) {
  JsonDocument doc;
  EXPECT_TRUE(doc.setRaw("a", R"({"x":[1,2]})"));
  // setRaw stores parsed JSON, so a.x is an array of 2 elements.
  EXPECT_EQ(doc.count("a.x"), 2);
  EXPECT_TRUE(doc.setRaw("b", R"("[true]")"));
  EXPECT_EQ(doc.getJson("b"), "[true]");
  EXPECT_FALSE(doc.setRaw("a", "{broken"));
  // A string whose content is an object is refused, just as parse refuses it at the root.
  EXPECT_FALSE(doc.setRaw("a", R"("{\"x\":1}")"));
  EXPECT_EQ(doc.getJson("a"), R"({"x":[1,2]})");
  // An empty path replaces the whole root.
  EXPECT_TRUE(doc.setRaw("", "[1]"));
  EXPECT_EQ(doc.toJson(), "[1]");
}

TEST(JsonDocument, ArrayOperations) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"s":"not an array","o":{}})"));
  // The string in s is first replaced by an array, so s becomes ["x"].
  EXPECT_TRUE(doc.append("s", "x"));          // a non-array is replaced first
  EXPECT_TRUE(doc.append("s", "[1]", true));  // raw
  // The fourth argument puts the value at the front.
  EXPECT_TRUE(doc.append("s", "front", false, true));
  // The missing member becomes a new array because its parent o exists.
  EXPECT_TRUE(doc.append("o.list", "y"));  // missing member, parent exists
  EXPECT_FALSE(doc.append("none.list", "y"));
  EXPECT_FALSE(doc.append("s", "{bad", true));
  EXPECT_EQ(doc.getJson("s"), R"(["front","x",[1]])");
  EXPECT_EQ(doc.getJson("o"), R"({"list":["y"]})");
  EXPECT_EQ(doc.count("s"), 3);
  // count counts array elements, so an object gives 0.
  EXPECT_EQ(doc.count("o"), 0);

  EXPECT_TRUE(doc.setElement("s", 1, "X"));
  EXPECT_TRUE(doc.setElement("s", 2, "{\"k\":1}", true));
  // Index 4 on a 3-element array pads index 3 with null.
  EXPECT_TRUE(doc.setElement("s", 4, "pad"));  // past the end: padded with null
  EXPECT_FALSE(doc.setElement("s", -1, "no"));
  EXPECT_FALSE(doc.setElement("o", 0, "no"));
  EXPECT_EQ(doc.getJson("s"), R"(["front","X",{"k":1},null,"pad"])");
  // Unlike getText, which shows an object as "[object Object]", an element text read gives empty
  // for anything that is not a string unless the raw flag is set.
  EXPECT_EQ(doc.getElementText("s", 2), "");  // not a string
  EXPECT_EQ(doc.getElementText("s", 2, true), R"({"k":1})");
  EXPECT_EQ(doc.getElementText("s", 9), "");

  EXPECT_TRUE(doc.removeElement("s", 0));
  // After the removal 4 elements remain, indexes 0 to 3, so index 4 is past the end.
  EXPECT_FALSE(doc.removeElement("s", 4));
  EXPECT_EQ(doc.getJson("s"), R"(["X",{"k":1},null,"pad"])");

  JsonDocument element = doc.getElementDocument("s", 1);
  EXPECT_EQ(element.toJson(), R"({"k":1})");
  EXPECT_TRUE(element.set("k", "changed"));
  // The element document is a separate copy, so changing it leaves the parent untouched.
  EXPECT_EQ(doc.getText("s[1].k"), "1");  // independent
}

TEST(JsonDocument, RemoveExistsTypeOfAndNumbers) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(
      R"({"b":true,"n":1.5,"o":{"x":1},"a":[1,2],"s":"12.5","z":null,"w":" -3e2 ","bad":"1x"})"));
  struct Case {
    std::string path;
    int type;
    bool exists;
    double number;
  };
  // exists treats a null member like a missing one. getNumber gives 1 for true, parses a string
  // whose only extra characters are surrounding spaces (" -3e2 " gives -300), and gives 0 for
  // "1x", objects, arrays and missing paths.
  const std::vector<Case> cases = {
      {"b", JsonBoolean, true, 1},     {"n", JsonNumber, true, 1.5},  {"o", JsonObject, true, 0},
      {"a", JsonArray, true, 0},       {"s", JsonString, true, 12.5}, {"z", JsonNone, false, 0},
      {"missing", JsonNone, false, 0}, {"w", JsonString, true, -300}, {"bad", JsonString, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc.typeOf(c.path), c.type) << c.path;
    EXPECT_EQ(doc.exists(c.path), c.exists) << c.path;
    EXPECT_EQ(doc.getNumber(c.path), c.number) << c.path;
  }
  EXPECT_TRUE(doc.setNumber("n", 2));
  EXPECT_EQ(doc.getJson("n"), "2");
  EXPECT_TRUE(doc.remove("o.x"));
  EXPECT_TRUE(doc.remove("a[0]"));
  EXPECT_FALSE(doc.remove("missing"));
  // The root itself cannot be removed.
  EXPECT_FALSE(doc.remove(""));
  EXPECT_EQ(doc.getJson("o"), "{}");
  EXPECT_EQ(doc.getJson("a"), "[2]");
  // reset returns the document to the empty object of a fresh one.
  EXPECT_TRUE(doc.reset());
  EXPECT_EQ(doc.toJson(), "{}");
}

TEST(JsonDocument, MemberNamesAndNodeValuesSplitByTheirSeparator) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"b":1,"a":{"x":"1","y":[true,null,2]},"":"last"})"));
  // "stale" shows that each call replaces the list instead of adding to it.
  std::vector<std::string> list{"stale"};
  // The names are joined with CR LF and split again: the empty last name drops out.
  EXPECT_EQ(doc.memberNames("", list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"b", "a"}));
  // An array has no member names, so the list comes back empty.
  EXPECT_EQ(doc.memberNames("a.y", list), 0);
  EXPECT_TRUE(list.empty());

  // Without recursion only the root's scalar members are taken: b gives "1" and the empty name
  // gives "last", while object a is skipped.
  EXPECT_EQ(doc.nodeValues("", false, list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"1", "last"}));
  // With recursion a.x, then a.y's true and 2, are added in document order, and the null element
  // gives no entry.
  EXPECT_EQ(doc.nodeValues("", true, list), 5);
  EXPECT_EQ(list, (std::vector<std::string>{"1", "1", "true", "2", "last"}));
  // A path that reaches a number has no children and gives 0.
  EXPECT_EQ(doc.nodeValues("b", true, list), 0);

  ASSERT_TRUE(doc.parse(R"(["a","","",""])"));
  // The empty strings in the middle survive the split.
  EXPECT_EQ(doc.nodeValues("", false, list), 3);  // the empty last piece is dropped
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", ""}));

  ASSERT_TRUE(doc.parse("[]"));
  ASSERT_TRUE(doc.set("[0]", "c:\\d"));
  EXPECT_EQ(doc.nodeValues("", false, list), 1);
  // A string stored through set comes back with its single backslash.
  EXPECT_EQ(list, (std::vector<std::string>{"c:\\d"}));
}

TEST(JsonDocument, GetDocumentIsAnIndependentParse) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(kReply));
  JsonDocument sub = doc.getDocument("trans_result[0]");
  EXPECT_EQ(sub.getText("dst"), "你好，世界");
  sub.set("dst", "changed");
  EXPECT_EQ(doc.getText("trans_result[0].dst"), "你好，世界");
  // A string value goes through the second read of parse, like any parse.
  EXPECT_FALSE(doc.getDocument("from").exists(""));
  EXPECT_FALSE(doc.getDocument("missing").exists(""));

  // A copied document owns its own tree, so resetting the copy leaves doc intact.
  JsonDocument copy = doc;
  copy.reset();
  EXPECT_TRUE(doc.exists("from"));
}

TEST(JsonDocument, HostileInputIsRefusedWithoutHarm) {
  JsonDocument doc;
  // 200000 levels of nesting are refused, as is an object left open, both by parse and by setRaw.
  EXPECT_FALSE(doc.parse(std::string(200000, '[') + std::string(200000, ']')));
  EXPECT_FALSE(doc.parse(std::string(200000, '{')));
  EXPECT_FALSE(doc.setRaw("a", std::string(100000, '[')));

  const std::string nested = std::string(500, '[') + "1" + std::string(500, ']');
  // 500 levels are accepted and round-trip exactly.
  ASSERT_TRUE(doc.parse(nested));
  EXPECT_EQ(doc.getText(""), "1");
  EXPECT_EQ(doc.toJson(), nested);

  // Brackets inside strings do not count as nesting.
  ASSERT_TRUE(doc.parse("[\"" + std::string(10000, '[') + "\"]"));
  // The 10000 brackets are string content and are read back in full.
  EXPECT_EQ(doc.getText("[0]").size(), 10000u);

  // parse refuses invalid UTF-8, unlike set, which repairs it.
  EXPECT_FALSE(doc.parse("[\"\xC3\x28\"]"));                  // invalid UTF-8 in a string
  ASSERT_TRUE(doc.parse("[" + std::string(300, '9') + "]"));  // far beyond 64-bit integers
  // Three hundred nines are 1e300 minus one, which as a double rounds to 1e300.
  EXPECT_EQ(doc.getText(""), "1e+300");
  // An overflowing literal fails the parse instead of becoming Infinity.
  EXPECT_FALSE(doc.parse("[1e400]"));  // beyond a double: refused, not infinite

  // 1 << 30 is 1073741824, and an index that large fails instead of padding the array with nulls.
  EXPECT_FALSE(doc.setElement("", 1 << 30, "x"));  // no giant padding
}

}  // namespace
}  // namespace quillary
