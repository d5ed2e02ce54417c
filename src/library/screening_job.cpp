#include "library/screening_job.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "library/byte_search.hpp"
#include "library/material_library.hpp"
#include "library/parallel_scan.hpp"
#include "support/file_util.hpp"
#include "support/regex_matcher.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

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

// Deletes the item, logging one line per word found (in word order).
void screenItem(JobContext& ctx, std::string_view heading, std::size_t n,
                const std::filesystem::path& item, const ParallelScan::Findings& found,
                const std::vector<BlockedWord>& words) {
  for (const std::uint32_t w : found) {
    const BlockedWord& word = words[w];
    const std::string line = std::string(heading) + std::to_string(n) + "----\r\n" +
                             pathToUtf8(item) + "  发现违禁词：" + word.text;
    // Decided in the same step as a stop, so nothing is deleted after one. A file
    // already gone counts as deleted (the later words of a deleted file).
    if (const Status deleted = ctx.commitRemoval(item); !deleted) {
      ctx.form().appendText(ctl::ScreenLog, line + "\r\n删除失败：" + deleted.error() + "\r\n");
      return;  // one failure line per file; the job goes on with the next
    }
    ctx.form().appendText(ctl::ScreenLog, line + " 已删除\r\n");
  }
}

// The words the GBK text holds, in word order.
void findWords(std::string_view gbkText, const std::vector<BlockedWord>& words,
               ParallelScan::Findings& found) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (gbkContains(gbkText, words[w].gbk)) found.push_back(static_cast<std::uint32_t>(w));
  }
}

// Screens the listed items in order; the files are read and searched ahead on every
// core, while deletions and log lines follow the listing one by one.
void screenPass(JobContext& ctx, std::string_view heading,
                const std::vector<std::filesystem::path>& items,
                const std::vector<BlockedWord>& words, bool captionsOnly) {
  if (words.empty()) {
    ctx.checkStop();
    return;
  }
  ParallelScan scan(items, [&](std::string_view bytes, ParallelScan::Findings& found) {
    // Only a caption in a trailer is screened; a plain picture's file name is not.
    findWords(captionsOnly ? captionBytes(bytes) : bytes, words, found);
  });
  for (std::size_t i = 0; i < items.size(); ++i) {
    ctx.checkStop();
    const ParallelScan::Findings& found = scan.findings(i);
    if (!found.empty()) screenItem(ctx, heading, i + 1, items[i], found, words);
  }
}

}  // namespace

void runScreening(JobContext& ctx) {
  Form& form = ctx.form();
  removeStaleTemporaries(pathFromUtf8(form.text(ctl::ScreenFolder)));

  const auto textItems = listItems(pathFromUtf8(form.text(ctl::ScreenFolder)), kTextItemPattern);
  screenPass(ctx, "----段子文案", textItems, readBlockedWords(form), false);
  form.appendText(ctl::ScreenLog, "段子处理，任务完成");

  const auto pictures =
      listItems(pathFromUtf8(form.text(ctl::ScreenFolder)), kScreenedPicturePattern);
  screenPass(ctx, "----图片文案", pictures, readBlockedWords(form), true);
  form.appendText(ctl::ScreenLog, "图片关键词检测，任务完成");
}

}  // namespace quillary
