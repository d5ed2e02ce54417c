#include <gtest/gtest.h>

#include "core/memory_form.hpp"
#include "generate/filter_rules.hpp"

namespace quillary {
namespace {

struct FilterCase {
  const char* rules;
  const char* text;
  const char* expected;
};

TEST(ApplyFilterRules, DefaultAndCustomRules) {
  MemoryForm defaults;
  const std::string def = defaults.text(ctl::GenerateFilter);
  const FilterCase cases[] = {
      // The n = 12 phrase removes the label whole; n = 1 never matched "12：".
      {def.c_str(), "搞笑神回复12：猫咪跳舞", "猫咪跳舞"},
      // "[num]、": the phrase for 2 comes first and leaves the 1.
      {def.c_str(), "第12、条", "第1条"},
      // Numbered rules stop at 50.
      {def.c_str(), "搞笑神回复51：猫", "搞笑神回复51：猫"},
      {def.c_str(), "搞笑神回复50：猫", "猫"},
      // Rule 2 runs before rule 3, so the numbered label goes whole.
      {def.c_str(), "搞笑段子3：爆笑一刻狗", "狗"},
      // A marker written in capitals is an ordinary rule.
      {"搞笑[NUM]", "搞笑1搞笑[NUM]好", "搞笑1好"},
      // Matching is with case.
      {"abc", "ABCabc", "ABC"},
      // Removals act on text joined by an earlier one.
      {"bc\r\nad", "abcd", ""},
      // Empty box, empty lines: nothing changes.
      {"", "搞笑段子", "搞笑段子"},
      {"\r\n\r\n", "搞笑段子", "搞笑段子"},
      // The last line counts without a line break after it.
      {"x\r\ny", "axbyc", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applyFilterRules(c.rules, c.text), c.expected) << c.rules << " | " << c.text;
  }
}

TEST(ApplyFilterRules, ReadsTheBoxAtEachCall) {
  MemoryForm form;
  form.setText(ctl::GenerateFilter, "猫");
  EXPECT_EQ(applyFilterRules(form, "猫狗"), "狗");
  form.setText(ctl::GenerateFilter, "狗");
  EXPECT_EQ(applyFilterRules(form, "猫狗"), "猫");
}

TEST(StripNumbering, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.猫", "猫"},                         // two-digit numbers go first
      {"35.猫", "3猫"},                        // above 29 only the last digit and mark go
      {"3.5", "5"},                            // decimals are not spared
      {"1、2:3.", ""},    {"7：猫", "7：猫"},  // the full-width colon is not a mark
      {"29、30.", "30."},                      // "3." is not in "30."
      {"a10:b", "ab"},                         // anywhere, not only at the start
      {"100.", "100."},                        // no number from 1 to 29 stands right before the dot
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stripNumbering(in), out) << in;
}

}  // namespace
}  // namespace quillary
