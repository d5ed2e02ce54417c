// Template filling, filter rules, numbering, the text codecs and HTML escaping on any
// text: nothing crashes, and escaping round-trips and leaves plain text alone.
#include <string>

#include "fuzz_check.hpp"
#include "generate/article_composer.hpp"
#include "generate/filter_rules.hpp"
#include "support/text_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Three parts split at zero bytes: a template or rules, a placeholder, a value.
  const auto a = input.find('\0');
  const auto first = input.substr(0, a);
  const auto rest = a == std::string_view::npos ? std::string_view() : input.substr(a + 1);
  const auto b = rest.find('\0');
  const auto second = rest.substr(0, b);
  const auto third = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);

  quillary::fillTemplate(first, {{second, third}, {"urlgif", second}});
  quillary::applyFilterRules(first, second);
  quillary::stripNumbering(input);
  quillary::replaceAllExact(first, second, third);

  const std::string gbk = quillary::toGbk(input);
  quillary::fromGbk(input);
  quillary::fromGbk(gbk);
  quillary::gbkLength(input);
  quillary::firstCharacters(input, size % 50);
  quillary::urlEncode(input, size % 2 == 0);
  quillary::splitText(first, second);

  for (bool attribute : {false, true}) {
    const std::string escaped = quillary::escapeHtml(input, attribute);
    FUZZ_CHECK(quillary::unescapeHtml(escaped) == input);
    FUZZ_CHECK(escaped.find('<') == std::string::npos && escaped.find('>') == std::string::npos);
    if (input.find_first_of(attribute ? "&<>\"'" : "&<>") == std::string_view::npos)
      FUZZ_CHECK(escaped == input);
  }
  return 0;
}
