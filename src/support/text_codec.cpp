#include "support/text_codec.hpp"

#include <iconv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quillary {
namespace {

// iconv descriptors keep shift state and are not thread safe: one per thread and
// direction, reset before each use.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

IconvHandle& utf8ToGbk() {
  thread_local IconvHandle h("CP936", "UTF-8");
  return h;
}
IconvHandle& gbkToUtf8() {
  thread_local IconvHandle h("UTF-8", "CP936");
  return h;
}
IconvHandle& gb18030ToUtf8() {
  thread_local IconvHandle h("UTF-8", "GB18030");
  return h;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// A lead byte and a trail byte of a double-byte GBK character, mapped or not.
bool isGbkPair(std::string_view s, std::size_t pos) {
  if (pos + 1 >= s.size()) return false;
  const auto lead = static_cast<unsigned char>(s[pos]);
  const auto trail = static_cast<unsigned char>(s[pos + 1]);
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

constexpr std::size_t kChunk = 1024;

struct Replacement {
  std::string_view text;  // written in place of the sequence
  std::size_t skip;       // input bytes it stands for (at least 1)
};

// Runs iconv over the whole input. When it stops at a sequence it cannot take,
// onBad(input position) names the replacement and how many input bytes to skip.
template <typename OnBad>
std::string convert(IconvHandle& handle, std::string_view in, std::size_t outFactor, OnBad onBad) {
  std::string out;
  if (in.empty() || !handle.valid()) return out;
  iconv_t cd = handle.get();
  out.resize(in.size() * outFactor + 16);
  std::size_t outUsed = 0;
  std::size_t pos = 0;
  while (pos < in.size()) {
    // glibc converts in two steps and, after a failure in the second, works its way
    // back through the whole input it was given: bounded chunks keep text with many
    // unconvertible characters linear.
    const std::size_t chunk = std::min(in.size() - pos, kChunk);
    char* inPtr = const_cast<char*>(in.data() + pos);
    std::size_t inLeft = chunk;
    char* outPtr = out.data() + outUsed;
    std::size_t outLeft = out.size() - outUsed;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    outUsed = out.size() - outLeft;
    const bool lastChunk = pos + chunk == in.size();
    pos += chunk - inLeft;
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    // A character cut by the chunk boundary is taken whole by the next chunk.
    if (err == EINVAL && !lastChunk && inLeft < 8) continue;
    // EILSEQ, or EINVAL for a sequence cut off at the end: replace and skip.
    const Replacement r = onBad(pos);
    if (out.size() - outUsed < r.text.size()) out.resize(out.size() * 2 + r.text.size());
    std::memcpy(out.data() + outUsed, r.text.data(), r.text.size());
    outUsed += r.text.size();
    pos += r.skip == 0 ? 1 : r.skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(outUsed);
  return out;
}

// GBK byte count of every BMP code point: 1, 2, or 0 when GBK cannot hold it.
// Built once from the same converter toGbk uses, so the two always agree.
const std::array<std::uint8_t, 0x10000>& gbkWidthTable() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<std::uint8_t, 0x10000>>();
    t->fill(0);
    for (int c = 0; c < 0x80; ++c) (*t)[c] = 1;
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), 0, 0};
      char out[8];
      char* inPtr = in;
      char* outPtr = out;
      std::size_t inLeft = 4;
      std::size_t outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
        const std::size_t n = sizeof out - outLeft;
        (*t)[c] = static_cast<std::uint8_t>(n == 1 || n == 2 ? n : 0);
      }
    }
    iconv_close(cd);
    return t;
  }();
  return *table;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t decodeUtf8(std::string_view s, std::size_t pos, std::int32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  std::int32_t value = 0;
  std::int32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    cp = -1;
    return 1;
  }
  if (pos + len > s.size()) {
    cp = -1;
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      cp = -1;
      return 1;
    }
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = -1;
    return 1;
  }
  cp = value;
  return len;
}

std::string toGbk(std::string_view utf8) {
  auto convertRun = [](std::string_view run) {
    return convert(utf8ToGbk(), run, 1, [&](std::size_t pos) {
      std::int32_t cp = 0;
      return Replacement{"?", decodeUtf8(run, pos, cp)};
    });
  };
  // Characters GBK cannot hold (and invalid bytes) are written as "?" here, so that
  // iconv sees only runs it can convert: its failure path is slow.
  const auto& table = gbkWidthTable();
  std::string out;
  out.reserve(utf8.size());
  std::size_t runStart = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::int32_t cp = 0;
    const std::size_t len = decodeUtf8(utf8, pos, cp);
    if (cp >= 0 && cp < 0x10000 && table[static_cast<std::size_t>(cp)] != 0) {
      pos += len;
      continue;
    }
    out += convertRun(utf8.substr(runStart, pos - runStart));
    out.push_back('?');
    pos += len;
    runStart = pos;
  }
  out += convertRun(utf8.substr(runStart));
  return out;
}

std::string fromGbk(std::string_view gbk) {
  // A well-formed pair without a mapping is one character; any other bad byte is
  // replaced alone, since the byte after it may be plain ASCII.
  return convert(gbkToUtf8(), gbk, 3, [gbk](std::size_t pos) {
    return Replacement{kReplacementCharacter, isGbkPair(gbk, pos) ? 2u : 1u};
  });
}

bool isValidUtf8(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::int32_t cp = 0;
    pos += decodeUtf8(s, pos, cp);
    if (cp < 0) return false;
  }
  return true;
}

DecodedText decodeUndeclared(std::string_view bytes) {
  if (isValidUtf8(bytes)) return {std::string(bytes), true};
  bool lossless = true;
  std::string text = convert(gb18030ToUtf8(), bytes, 4, [&](std::size_t) {
    lossless = false;
    return Replacement{kReplacementCharacter, 1};
  });
  return {std::move(text), lossless};
}

std::size_t gbkLength(std::string_view utf8) {
  const auto& table = gbkWidthTable();
  std::size_t total = 0;
  std::size_t pos = 0;
  const std::size_t n = utf8.size();
  while (pos < n) {
    // Runs of ASCII are the common case.
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++total;
      ++pos;
      continue;
    }
    std::int32_t cp = 0;
    pos += decodeUtf8(utf8, pos, cp);
    if (cp < 0 || cp >= 0x10000) {
      ++total;  // written as "?"
    } else {
      const std::uint8_t w = table[static_cast<std::size_t>(cp)];
      total += w == 0 ? 1 : w;
    }
  }
  return total;
}

namespace {
// Bytes of the character at pos, CR LF counted as one character.
std::size_t characterLength(std::string_view utf8, std::size_t pos) {
  if (utf8[pos] == '\r' && pos + 1 < utf8.size() && utf8[pos + 1] == '\n') return 2;
  std::int32_t cp = 0;
  return decodeUtf8(utf8, pos, cp);
}
}  // namespace

std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); pos += characterLength(utf8, pos)) ++count;
  return count;
}

std::string firstCharacters(std::string_view utf8, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < utf8.size() && count < n; ++count)
    pos += characterLength(utf8, pos);
  return std::string(utf8.substr(0, pos));
}

std::string urlEncode(std::string_view bytes, bool keepUnreserved) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0) continue;
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '\'' || b == '(' || b == ')' ||
                            b == '*' || b == '-' || b == '.' || b == '_';
    if (keepUnreserved && unreserved) {
      out.push_back(ch);
    } else if (b == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 0x0F]);
    }
  }
  return out;
}

std::string escapeHtml(std::string_view text, bool inAttribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += inAttribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += inAttribute ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescapeHtml(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16) {
    return {};
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return out;
}

std::vector<std::string> splitText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  // ASCII bytes never occur inside a UTF-8 character, so an ASCII delimiter is found
  // wherever it stands, even in text that is not valid UTF-8.
  const bool asciiDelimiter = std::all_of(delimiter.begin(), delimiter.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
  std::size_t start = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t hit = text.find(delimiter, from);
    if (hit == std::string_view::npos) break;
    const std::size_t end = hit + delimiter.size();
    // Any other match must start and end on character boundaries.
    if (!asciiDelimiter &&
        (isContinuation(text[hit]) || (end < text.size() && isContinuation(text[end])))) {
      from = hit + 1;
      continue;
    }
    pieces.emplace_back(text.substr(start, hit - start));
    start = end;
    from = end;
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string replaceAllExact(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = foldAscii(c);
  return out;
}

std::string withCrLfLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string withLfLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace quillary
