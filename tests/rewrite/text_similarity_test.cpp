// Change marks: what the rewriting page shows beside each paragraph.
#include <gtest/gtest.h>

#include "rewrite/text_similarity.hpp"

namespace quillary {
namespace {

std::string changedOnly(std::string_view original, std::string_view rewritten) {
  std::string out;
  for (const MarkedCharacter& c : markChanges(original, rewritten)) out += c.changed ? c.text : "_";
  return out;
}

TEST(TextSimilarityTest, MarksExactlyTheCharactersTheRewriteAdded) {
  EXPECT_EQ(changedOnly("今天天气很好", "今天天气很好"), "______");
  EXPECT_EQ(changedOnly("今天天气很好", "今日天气真好"), "_日__真_");
  EXPECT_EQ(changedOnly("", "新"), "新");
  EXPECT_EQ(changedOnly("原来的字", ""), "");
  // Past the comparison limit every character counts as changed, and nothing is lost.
  std::string longText(3000, 'a');
  const auto marked = markChanges(longText, longText, 100);
  ASSERT_EQ(marked.size(), 3000u);
  EXPECT_FALSE(marked[99].changed);
  EXPECT_TRUE(marked[100].changed);
}

}  // namespace
}  // namespace quillary
