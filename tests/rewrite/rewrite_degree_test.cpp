/*
 * Checks rewriteDegree on original and rewritten pairs, whose expected values are the percentage
 * of character bigrams the rewrite did not keep, and checks the label rewriteDegreeText builds
 * from a percentage.
 */
#include "rewrite/rewrite_degree.hpp"

#include <gtest/gtest.h>

namespace quillary::testing {
namespace {

TEST(RewriteDegree, MeasuresTheShareOfChangedBigrams) {
  struct Case {
    const char* original;
    const char* rewritten;
    int degree;
  };
  const Case cases[] = {
      {"今天天气很好", "今天天气很好", 0},
      {"今天天气很好", "今天 天气\r\n很好", 0},  // white space is not a change
      {"今天天气很好", "", 100},
      {"", "", 0},
      {"今天天气很好", "明日阳光灿烂", 100},
      {"今天天气很好", "今天天气不错", 40},  // 3 of 5 bigrams kept: 1 - 6/10
      {"好", "好", 0},
      {"好", "坏", 100},
      {"abab", "abab", 0},
      {"abab", "ab", 50},  // multisets: ab,ba,ab vs ab -> 1 - 2/4
  };
  for (const Case& c : cases) {
    // For multi-character cases the expected value is 100 × (1 − 2·shared / all bigrams), ignoring
    // white space; today-weather against itself with spaces gives 0.
    EXPECT_EQ(rewriteDegree(c.original, c.rewritten), c.degree)
        << c.original << " -> " << c.rewritten;
  }
  EXPECT_EQ(rewriteDegreeText(63), "改写度 63%");
}

}  // namespace
}  // namespace quillary::testing
