#pragma once
// The program keeps its text as UTF-8. GBK (code page 936) is the format of the
// outside world: item files, the settings file, ledgers, HTML articles. These are
// the only conversions between the two.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// Raw bytes that must never be decoded (pictures, file contents).
using Bytes = std::string;

// Decodes the UTF-8 character at pos: returns its length in bytes and stores its code
// point. An invalid or truncated sequence counts as one byte and gives -1, so every
// caller moves on by at least one byte.
std::size_t decodeUtf8(std::string_view s, std::size_t pos, std::int32_t& cp);

// UTF-8 -> GBK. A character GBK cannot hold becomes "?". Invalid UTF-8 bytes become "?".
std::string toGbk(std::string_view utf8);
// GBK -> UTF-8. A byte sequence that is not valid GBK becomes U+FFFD: a lead and trail
// byte pair without a mapping as one, any other byte alone.
std::string fromGbk(std::string_view gbk);
// True when every byte sequence is well-formed UTF-8.
bool isValidUtf8(std::string_view s);
// Text from outside that declares no encoding (file names, pages, input): UTF-8 when
// it is valid UTF-8, otherwise GB18030 (which includes GBK), with each byte it cannot
// decode as U+FFFD. `lossless` is false when such a replacement was made.
struct DecodedText {
  std::string text;
  bool lossless = true;
};
DecodedText decodeUndeclared(std::string_view bytes);
// Length of the text in GBK bytes (a Chinese character counts two).
std::size_t gbkLength(std::string_view utf8);
// Characters of a UTF-8 text, with CR LF counted as one.
std::size_t characterCount(std::string_view utf8);
// The first n characters (as characterCount counts them) of a UTF-8 text.
std::string firstCharacters(std::string_view utf8, std::size_t n);

// Percent-encoding of bytes: zero bytes dropped, space as "+", with keepUnreserved
// ASCII letters, digits and ' ( ) * - . _ kept, every other byte as %XX (upper case).
std::string urlEncode(std::string_view bytes, bool keepUnreserved);
// MD5 digest as 32 lower-case hexadecimal digits; empty when the digest fails.
std::string md5Hex(std::string_view bytes);

// Text for an HTML page: & < > as entities, and with `inAttribute` also " and '. Text that
// holds none of these comes back unchanged, byte for byte.
std::string escapeHtml(std::string_view text, bool inAttribute = false);
// The entities escapeHtml writes, back to their characters; every other "&" stays.
std::string unescapeHtml(std::string_view text);

// Splits on a delimiter: the piece before each delimiter (empty pieces included),
// then the rest after the last delimiter only when it is not empty. An empty text
// gives no pieces. On UTF-8 a match never falls inside a character.
std::vector<std::string> splitText(std::string_view text, std::string_view delimiter);

// Every occurrence of `from` replaced by `to`, matched with case, left to right; an
// empty `from` changes nothing.
std::string replaceAllExact(std::string_view text, std::string_view from, std::string_view to);

// Every line break (CR LF, a lone CR, a lone LF) as CR LF: the line end of the
// settings file, the boxes and the item files.
std::string withCrLfLineBreaks(std::string_view text);
// CR LF as LF, for a Unix terminal; lone CRs stay.
std::string withLfLineBreaks(std::string_view text);

// ASCII letters folded to lower case; every other byte (UTF-8 included) as it is.
constexpr char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);

}  // namespace quillary
