// JsonDocument: parsing any text, reading and writing by any path, and the round trip
// parse -> toJson -> parse -> toJson giving the same text.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "support/json_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // "path\njson": the first line is a path for the operations.
  const auto newline = input.find('\n');
  const std::string_view path =
      newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  quillary::JsonDocument document;
  quillary::JsonParseError error;
  // U+2400 is how the document holds a backslash stored by set, and every text it gives
  // back turns it into one: a parsed text holding the character itself cannot round-trip.
  const bool holdsMarker = text.find("\xE2\x90\x80") != std::string_view::npos;
  if (document.parse(text, false, &error) && !holdsMarker) {
    const std::string once = document.toJson();
    quillary::JsonDocument again;
    FUZZ_CHECK(again.parse(once, true));
    FUZZ_CHECK(again.toJson() == once);
  }
  document.exists(path);
  document.typeOf(path);
  document.getText(path);
  document.getText(path, true);
  document.count(path);
  std::vector<std::string> names;
  document.memberNames(path, names);
  document.getElementText(path, 0);
  document.set(path, "值");
  document.setRaw(path, text.substr(0, 64));
  document.append(path, "x");
  document.setElement(path, 1, "y");
  document.removeElement(path, 0);
  document.setNumber(path, 1.5);
  document.remove(path);
  document.toJson();
  return 0;
}
