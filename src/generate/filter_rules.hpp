#pragma once
// Two text filters that take a source site's labels and list numbers out of
// material before it goes into an article.
#include <string>
#include <string_view>

#include "core/form.hpp"

namespace quillary {

// Removes every phrase of every rule. Rules are the lines of `rules` (cut at
// "\r\n"); a rule holding "[num]" stands for itself with 1 ... 50 in its place.
// Rules, then numbers, are applied in order, each on the result of the last.
std::string applyFilterRules(std::string_view rules, std::string_view text);
// The same with the rules of "编辑框_生成过滤", read at this call.
std::string applyFilterRules(Form& form, std::string_view text);

// Removes list numbers 10..29, then 1..9, each followed by ".", "、" or ":".
std::string stripNumbering(std::string_view text);

}  // namespace quillary
