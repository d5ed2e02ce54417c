/*
 * Scans a text left to right and, at each position, tries the kept words, then HTML tags and
 * entities, and, only at a word start, addresses, e-mail addresses, numbers with units and Latin
 * runs; each match moves into spans and is replaced in the text by placeholderFor of its index.
 * Text that matches nothing is copied one UTF-8 character at a time. restoreSpans reverses this
 * after the round trip: it requires every placeholder exactly once, then writes the spans back
 * from the rightmost placeholder leftwards, dropping spaces that separate a placeholder from a
 * non-ASCII neighbour.
 */
#include "rewrite/protected_spans.hpp"

#include <algorithm>
#include <cstdint>

#include "support/text_codec.hpp"

namespace quillary {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || isDigit(c); }
bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// Units that belong to the number before them: the number and its unit are one fact.
constexpr std::string_view kUnits[] = {
    "平方米", "平方公里", "立方米", "千克", "公斤",   "千米", "公里", "厘米", "毫米", "毫升",
    "小时",   "分钟",     "平米",   "公顷", "摄氏度", "%",    "％",   "‰",    "℃",    "°C",
    "°F",     "°",        "元",     "块",   "角",     "毛",   "万",   "亿",   "千",   "百",
    "米",     "克",       "斤",     "两",   "吨",     "升",   "亩",   "岁",   "年",   "月",
    "日",     "号",       "点",     "时",   "分",     "秒",   "天",   "周",   "个",   "人",
    "次",     "倍",       "度",     "层",   "楼",     "页",   "集",   "期"};

// Length of a tag or entity at the start of s, or 0. A tag runs to the first '>' and fails if a
// '<' comes first or the '>' sits 2000 bytes or more in; "&amp;", "&#39;" and "&#x4e2d;" count as
// entities when 1 to 32 letters or digits end in ';'.
std::size_t matchHtml(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == '<' && s.size() > 1 && (isAsciiLetter(s[1]) || s[1] == '/' || s[1] == '!')) {
    const std::size_t end = s.find_first_of("<>", 1);
    if (end != std::string_view::npos && s[end] == '>' && end < 2000) return end + 1;
    return 0;
  }
  if (s[0] == '&') {
    std::size_t i = 1;
    if (i < s.size() && s[i] == '#') {
      ++i;
      if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) ++i;
    }
    const std::size_t first = i;
    while (i < s.size() && i - first < 32 && isAsciiAlnum(s[i])) ++i;
    if (i > first && i < s.size() && s[i] == ';') return i + 1;
  }
  return 0;
}

std::size_t trimTrailingPunctuation(std::string_view s, std::size_t end) {
  while (end > 0 && std::string_view(".,;:!?)'\"").find(s[end - 1]) != std::string_view::npos)
    --end;
  return end;
}

// The address runs to the first space, control byte, non-ASCII byte, quote or angle bracket, so a
// link followed directly by Chinese text ends at the Chinese character.
std::size_t matchUrl(std::string_view s) {
  if (!startsWithNoCase(s, "http://") && !startsWithNoCase(s, "https://") &&
      !startsWithNoCase(s, "www."))
    return 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= ' ' || c >= 0x80 || c == '"' || c == '<' || c == '>') break;
    ++i;
  }
  return trimTrailingPunctuation(s, i);
}

bool isEmailLocal(char c) {
  return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

std::size_t matchEmail(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isEmailLocal(s[i])) ++i;
  if (i == 0 || i >= s.size() || s[i] != '@') return 0;
  ++i;
  std::size_t dots = 0;
  std::size_t end = 0;
  while (i < s.size() && (isAsciiAlnum(s[i]) || s[i] == '-' || s[i] == '.')) {
    if (s[i] == '.') ++dots;
    ++i;
    if (isAsciiAlnum(s[i - 1])) end = i;
  }
  return dots > 0 && end > 0 ? end : 0;
}

// Example "3.14 kg": the digits and ".14" give i = 4, the space gives unitStart = 5, no unit in
// kUnits matches, so the letters "kg" are read from 5 and 7 is returned.
std::size_t matchNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i == 0) return 0;
  // Decimal and group marks, times and dates: "3.14", "1,000", "12:30", "2024/1/1".
  while (i + 1 < s.size() && std::string_view(".,:/").find(s[i]) != std::string_view::npos &&
         isDigit(s[i + 1])) {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  std::size_t unitStart = i;
  while (unitStart < s.size() && isSpace(s[unitStart])) ++unitStart;
  const std::string_view rest = s.substr(unitStart);
  // The first unit in array order wins, so a unit that begins with a shorter one ("千克" and "千",
  // "平方米" and "米", "°C" and "°") has to stay ahead of it.
  for (std::string_view unit : kUnits) {
    if (rest.starts_with(unit)) return unitStart + unit.size();
  }
  // Latin units ("kg", "GB", "mAh"), right after the number or one space on.
  std::size_t j = unitStart > i + 1 ? i : unitStart;
  const std::size_t letters = j;
  while (j < s.size() && j - letters < 4 && isAsciiLetter(s[j])) ++j;
  if (j > letters && (j == s.size() || !isAsciiLetter(s[j]))) return j;
  return i;
}

// Latin words and brand names, with the words, numbers and marks that run on from
// them in one name: "iPhone 15 Pro", "AT&T", "Wi-Fi".
std::size_t matchLatin(std::string_view s) {
  // Spans start only at an ASCII letter; each word takes letters, digits and the marks in
  // "'&+-._", then loses its closing marks.
  if (s.empty() || !isAsciiLetter(s[0])) return 0;
  const auto word = [&](std::size_t i) {
    while (i < s.size() && (isAsciiAlnum(s[i]) ||
                            std::string_view("'&+-._").find(s[i]) != std::string_view::npos)) {
      ++i;
    }
    return trimTrailingPunctuation(s, i);
  };
  // Each single space followed by a letter or digit pulls in the next word, so "iPhone 15 Pro" is
  // one span; two spaces, a space before Chinese or trimmed punctuation such as "Wi-Fi. Next" ends
  // it.
  std::size_t end = word(0);
  while (end + 1 < s.size() && s[end] == ' ' && isAsciiAlnum(s[end + 1])) end = word(end + 1);
  return end;
}

bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }

}  // namespace

// Splits on '\n' and trims spaces, tabs and a trailing '\r'; the loop runs once more with start
// equal to the size so that a last line without '\n' is read.
std::vector<std::string> keepWordList(std::string_view boxText) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= boxText.size()) {
    std::size_t end = boxText.find('\n', start);
    if (end == std::string_view::npos) end = boxText.size();
    std::string_view line = boxText.substr(start, end - start);
    while (!line.empty() && (isSpace(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (!line.empty()) words.emplace_back(line);
    start = end + 1;
  }
  // Longest first, so a word inside a longer kept word never splits it.
  std::sort(words.begin(), words.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return words;
}

// Writes index in base 26 with A to Z as digits, most significant first: 0 gives "ZQXAQ", 25 gives
// "ZQXZQ", 26 gives "ZQXBAQ".
std::string placeholderFor(std::size_t index) {
  std::string letters;
  do {
    letters.insert(letters.begin(), static_cast<char>('A' + index % 26));
    index /= 26;
  } while (index > 0);
  return "ZQX" + letters + "Q";
}

// keepWords is tried in its given order and the first prefix wins, so the longest-first order from
// keepWordList lets a longer kept word beat a shorter one inside it.
ProtectedText protectSpans(std::string_view text, const std::vector<std::string>& keepWords) {
  ProtectedText out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    // Kept words and HTML may match anywhere, even inside a word; the other matchers only where
    // the byte before is not an ASCII letter, digit or '_'.
    const bool wordStart = i == 0 || !isWordChar(text[i - 1]);
    std::size_t length = 0;
    for (const std::string& word : keepWords) {
      if (rest.starts_with(word)) {
        length = word.size();
        break;
      }
    }
    if (length == 0) length = matchHtml(rest);
    if (length == 0 && wordStart) length = matchUrl(rest);
    if (length == 0 && wordStart) length = matchEmail(rest);
    if (length == 0 && wordStart) length = matchNumber(rest);
    if (length == 0 && wordStart) length = matchLatin(rest);
    if (length == 0) {
      std::int32_t cp = 0;
      const std::size_t step = decodeUtf8(text, i, cp);
      out.text.append(text.substr(i, step));
      i += step;
      continue;
    }
    // The placeholder's index is the span's position in spans, which restoreSpans relies on to
    // pair them.
    out.text += placeholderFor(out.spans.size());
    out.spans.emplace_back(rest.substr(0, length));
    i += length;
  }
  return out;
}

namespace {

bool isAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

std::optional<std::string> restoreSpans(std::string_view translated,
                                        const std::vector<std::string>& spans) {
  std::string out(translated);
  // Highest index first: "ZQXBQ" is never a part of another placeholder, but a
  // restored span may itself look like one, so spans go in only after all are found.
  std::vector<std::pair<std::size_t, std::size_t>> found(spans.size());
  // A placeholder that is missing or appears twice fails the whole text, since its span could not
  // be put back in one place.
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const std::string placeholder = placeholderFor(k);
    const std::size_t at = out.find(placeholder);
    if (at == std::string::npos || out.find(placeholder, at + 1) != std::string::npos)
      return std::nullopt;
    found[k] = {at, placeholder.size()};
  }
  std::vector<std::size_t> order(spans.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return found[a].first > found[b].first; });
  // The order is by position, rightmost first, so each replacement leaves the offsets recorded to
  // its left valid.
  for (std::size_t k : order) {
    std::size_t at = found[k].first;
    std::size_t end = at + found[k].second;
    // A Latin-script hop spaces the placeholder off like a word; beside Chinese that
    // space was never in the text.
    if (end + 1 < out.size() && out[end] == ' ' && !isAsciiByte(out[end + 1])) ++end;
    if (at >= 2 && out[at - 1] == ' ' && !isAsciiByte(out[at - 2])) --at;
    // Example: "中 ZQXAQ 文" with span "5kg": the byte before the space belongs to 中 and the one
    // after the second space to 文, so both spaces go and the result is "中5kg文".
    out.replace(at, end - at, spans[k]);
  }
  return out;
}

}  // namespace quillary
