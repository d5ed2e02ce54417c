#include "library/screening_job.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "library/byte_search.hpp"
#include "library/material_library.hpp"
#include "support/file_util.hpp"
#include "support/regex_matcher.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Reads whole files into one reused buffer. A fresh buffer per file costs more
// than the read itself (page faults to zero-fill it, returning it to the system).
class FileReader {
 public:
  // The file's bytes, valid until the next read; empty when it cannot be read.
  std::string_view read(const std::filesystem::path& path) {
    std::ifstream file;
    file.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: read straight into our buffer
    file.open(path, std::ios::binary);
    if (!file) return {};
    std::size_t got = 0;
    for (;;) {
      if (got == buffer_.size()) buffer_.resize(buffer_.empty() ? 1u << 16 : buffer_.size() * 2);
      file.read(buffer_.data() + got, static_cast<std::streamsize>(buffer_.size() - got));
      got += static_cast<std::size_t>(file.gcount());
      if (!file) break;
    }
    if (file.bad()) return {};
    return {buffer_.data(), got};
  }

 private:
  std::string buffer_;
};

struct BlockedWord {
  std::string text;  // as the user wrote it, for the log
  std::string gbk;   // what is searched in the item files
};

// Cleans the list in its box (the user sees the cleaned list) and reads it back.
std::vector<BlockedWord> readBlockedWords(Form& form) {
  std::string list = collapseBlankLines(form.text(ctl::BlockWords));
  if (list.starts_with("\r\n")) list.erase(0, 2);
  if (list.ends_with("\r\n")) list.erase(list.size() - 2);
  form.setText(ctl::BlockWords, list);
  std::vector<BlockedWord> words;
  for (std::string& word : splitText(form.text(ctl::BlockWords), "\r\n")) {
    // An empty word would match, and delete, every item.
    if (word.empty()) continue;
    std::string gbk = toGbk(word);
    // A word GBK cannot hold cannot occur in a GBK item; its "?" stand-ins must not match.
    if (fromGbk(gbk) != word) continue;
    words.push_back({std::move(word), std::move(gbk)});
  }
  return words;
}

// Deletes the item when its GBK text holds any word, logging one line per word found.
void screenItem(JobContext& ctx, std::string_view heading, std::size_t n,
                const std::filesystem::path& item, std::string_view gbkText,
                const std::vector<BlockedWord>& words) {
  for (const BlockedWord& word : words) {
    if (!gbkContains(gbkText, word.gbk)) continue;
    // Decided in the same step as a stop, so nothing is deleted after one.
    ctx.form().runSerialized([&] { deleteItem(item); });
    ctx.form().appendText(ctl::ScreenLog, std::string(heading) + std::to_string(n) + "----\r\n" +
                                              pathToUtf8(item) + "  发现违禁词：" + word.text +
                                              " 已删除\r\n");
  }
}

}  // namespace

void runScreening(JobContext& ctx) {
  Form& form = ctx.form();

  const auto textItems = listItems(pathFromUtf8(form.text(ctl::ScreenFolder)), kTextItemPattern);
  auto words = readBlockedWords(form);
  FileReader reader;
  std::size_t n = 0;
  for (const auto& item : textItems) {
    ++n;
    ctx.checkStop();
    if (words.empty()) continue;
    screenItem(ctx, "----段子文案", n, item, reader.read(item), words);
  }
  form.appendText(ctl::ScreenLog, "段子处理，任务完成");

  const auto pictures = listItems(pathFromUtf8(form.text(ctl::ScreenFolder)), kScreenedPicturePattern);
  words = readBlockedWords(form);
  n = 0;
  for (const auto& item : pictures) {
    ++n;
    ctx.checkStop();
    if (words.empty()) continue;
    const std::string_view bytes = reader.read(item);
    // Only a caption in a trailer is screened; a plain picture's file name is not.
    const std::string_view caption = captionBytes(bytes);
    if (caption.empty()) continue;
    screenItem(ctx, "----图片文案", n, item, caption, words);
  }
  form.appendText(ctl::ScreenLog, "图片关键词检测，任务完成");
}

}  // namespace quillary
