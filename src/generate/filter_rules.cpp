/*
 * Removes unwanted phrases and list numbers from material text by repeated exact replacement.
 */
#include "generate/filter_rules.hpp"

#include "support/text_codec.hpp"

namespace quillary {

std::string applyFilterRules(std::string_view rules, std::string_view text) {
  static constexpr std::string_view kMarker = "[num]";
  std::string result(text);
  for (const std::string& rule : splitText(rules, "\r\n")) {
    // Blank lines, such as the one a trailing line break leaves, are skipped.
    if (rule.empty()) continue;
    if (rule.find(kMarker) == std::string::npos) {
      result = replaceAllExact(result, rule, "");
      continue;
    }
    for (int n = 1; n <= 50; ++n) {
      // Rule "第[num]张" removes "第1张", then "第2张", up to "第50张".
      const std::string phrase = replaceAllExact(rule, kMarker, std::to_string(n));
      result = replaceAllExact(result, phrase, "");
    }
  }
  return result;
}

std::string applyFilterRules(Form& form, std::string_view text) {
  return applyFilterRules(form.text(ctl::GenerateFilter), text);
}

std::string stripNumbering(std::string_view text) {
  static constexpr std::string_view kMarks[] = {".", "、", ":"};
  std::string result(text);
  auto strip = [&](int k) {
    for (std::string_view mark : kMarks) {
      result = replaceAllExact(result, std::to_string(k) + std::string(mark), "");
    }
  };
  // 10..29 go first: removing "2." first would turn "12." into "1".
  for (int k = 10; k <= 29; ++k) strip(k);
  for (int k = 1; k <= 9; ++k) strip(k);
  return result;
}

}  // namespace quillary
