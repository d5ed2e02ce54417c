#pragma once
// The provider translates each line of a request apart and answers one entry per
// line (blank lines may bring none). These put the entries back in the input's shape.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// The translated lines joined with the input's own line breaks ("\r\n" or "\n").
// An entry per input line, or an entry per non-blank line with the blank lines kept
// blank; nullopt when the count matches neither (lines would be lost).
std::optional<std::string> joinTranslatedLines(std::string_view input,
                                               const std::vector<std::string>& entries);

}  // namespace quillary
