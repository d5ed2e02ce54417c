#pragma once
// Parts of a text that a round trip through other languages must not touch: numbers
// with their units and decimal marks, Latin words and brand names, addresses, e-mail
// addresses, HTML tags and entities, and the user's own list of words to keep. They
// are replaced by placeholders before the round trip and put back after it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

struct ProtectedText {
  std::string text;                // the text with every span replaced by its placeholder
  std::vector<std::string> spans;  // span i stands behind placeholderFor(i)
};

// The words of the box "不改写的词语，一行一个": one per line, trimmed, blank lines skipped.
std::vector<std::string> keepWordList(std::string_view boxText);

ProtectedText protectSpans(std::string_view text, const std::vector<std::string>& keepWords);

// Letters only, so no language turns it into words or other digits: "ZQXAQ", "ZQXBQ", ...
std::string placeholderFor(std::size_t index);

// The translated text with every span back in place; spaces a Latin-script hop put
// between a placeholder and a Chinese neighbour are dropped. nullopt when a
// placeholder did not come back exactly once.
std::optional<std::string> restoreSpans(std::string_view translated,
                                        const std::vector<std::string>& spans);

}  // namespace quillary
