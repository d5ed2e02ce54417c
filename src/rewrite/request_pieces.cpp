#include "rewrite/request_pieces.hpp"

#include <cstdint>

#include "support/text_codec.hpp"

namespace quillary {

namespace {

std::size_t encodedSize(std::string_view s, bool keepUnreserved) {
  return urlEncode(s, keepUnreserved).size();
}

bool endsSentence(std::int32_t cp) {
  return cp == 0x3002 || cp == 0xFF01 || cp == 0xFF1F || cp == '.' || cp == '!' || cp == '?';
}

// Cuts one line into runs no longer than maxEncoded: at sentence ends where it can,
// at a character boundary where a sentence alone is too long.
std::vector<std::string> cutLine(std::string_view line, bool keep, std::size_t maxEncoded) {
  std::vector<std::string> out;
  std::string current;
  std::size_t currentSize = 0;
  std::string sentence;
  std::size_t sentenceSize = 0;
  const auto flushSentence = [&] {
    if (currentSize + sentenceSize > maxEncoded && !current.empty()) {
      out.push_back(std::move(current));
      current.clear();
      currentSize = 0;
    }
    current += sentence;
    currentSize += sentenceSize;
    sentence.clear();
    sentenceSize = 0;
  };
  for (std::size_t pos = 0; pos < line.size();) {
    std::int32_t cp = 0;
    const std::size_t step = decodeUtf8(line, pos, cp);
    const std::string_view ch = line.substr(pos, step);
    const std::size_t size = encodedSize(ch, keep);
    if (sentenceSize + size > maxEncoded) {
      // One sentence longer than a request: it goes on its own, cut where it must be.
      if (!current.empty()) {
        out.push_back(std::move(current));
        current.clear();
        currentSize = 0;
      }
      out.push_back(std::move(sentence));
      sentence.clear();
      sentenceSize = 0;
    }
    sentence += ch;
    sentenceSize += size;
    pos += step;
    if (endsSentence(cp)) flushSentence();
  }
  flushSentence();
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace

std::vector<RequestPiece> cutIntoPieces(std::string_view text, bool keepUnreserved,
                                        std::size_t maxEncoded) {
  if (encodedSize(text, keepUnreserved) <= maxEncoded) return {{std::string(text), {}}};
  // Whole lines are gathered into a piece with their breaks; a piece ends where the
  // next line would not fit, and the break there becomes its joiner.
  std::vector<RequestPiece> pieces;
  std::string current;
  std::size_t currentSize = 0;
  bool open = false;
  std::string pendingBreak;
  const auto close = [&] {
    if (open) pieces.push_back({std::move(current), pendingBreak});
    current.clear();
    currentSize = 0;
    open = false;
  };
  std::size_t start = 0;
  while (true) {
    std::size_t lf = text.find('\n', start);
    const bool last = lf == std::string_view::npos;
    if (last) lf = text.size();
    const std::size_t end = (!last && lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
    const std::string_view line = text.substr(start, end - start);
    const std::size_t lineSize = encodedSize(line, keepUnreserved);
    const std::size_t breakSize = encodedSize(pendingBreak, keepUnreserved);
    if (lineSize <= maxEncoded && open && currentSize + breakSize + lineSize <= maxEncoded) {
      current += pendingBreak;
      current += line;
      currentSize += breakSize + lineSize;
    } else if (lineSize <= maxEncoded) {
      close();
      current = line;
      currentSize = lineSize;
      open = true;
    } else {
      close();
      std::vector<std::string> runs = cutLine(line, keepUnreserved, maxEncoded);
      for (std::size_t k = 0; k + 1 < runs.size(); ++k) pieces.push_back({std::move(runs[k]), {}});
      current = std::move(runs.back());
      currentSize = encodedSize(current, keepUnreserved);
      open = true;
    }
    if (last) break;
    pendingBreak = std::string(text.substr(end, lf + 1 - end));
    start = lf + 1;
  }
  pendingBreak.clear();
  close();
  return pieces;
}

}  // namespace quillary
