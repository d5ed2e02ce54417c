/*
 * Converts old scrambled text items in runDir/"gif" to plain text files. A scrambled item is a
 * string of hex digit pairs, each a byte XORed with kLegacyMask, followed by a 9-character
 * uppercase tag cut from md5Hex of kLegacyMarker. scrambleLegacyText writes that form and
 * unscrambleLegacyText reverses it. Conversion writes each tagged file's text to the same name
 * with "t" appended, then removes the old file. Failures are collected, and the run goes on past
 * them.
 */
#include "library/legacy_conversion.hpp"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/material_library.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

using namespace std::chrono_literals;

namespace {
constexpr std::size_t kTagLength = 9;
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

std::string legacyTag() {
  // Takes 9 hex characters starting at offset 2, uppercased so they match the digits scramble
  // writes.
  std::string tag = md5Hex(kLegacyMarker).substr(2, kTagLength);
  for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tag;
}

bool legacyTagMatches(std::string_view content) {
  // Content shorter than the tag never matches.
  return content.size() >= kTagLength && content.substr(content.size() - kTagLength) == legacyTag();
}

std::string unscrambleLegacyText(std::string_view content) {
  if (!legacyTagMatches(content)) return {};
  const std::string_view body = content.substr(0, content.size() - kTagLength);
  std::string out;
  // A trailing odd character of the body is ignored, since the loop takes only whole pairs.
  out.reserve(body.size() / 2);
  for (std::size_t j = 0; j + 2 <= body.size(); j += 2) {
    // A "%x" scan of the pair: leading blanks skipped, stops at the first non-digit.
    const char pair[3] = {body[j], body[j + 1], '\0'};
    char* end = nullptr;
    const unsigned long value = std::strtoul(pair, &end, 16);
    // A pair with no leading hex digit, such as "G1", is skipped; "4G" reads as 4.
    if (end == pair) continue;
    // Only the low byte is unmasked.
    const auto plain = static_cast<char>((value & 0xFF) ^ kLegacyMask);
    if (plain == '\0') break;  // the text ends at the first zero byte
    out.push_back(plain);
  }
  return out;
}

std::string scrambleLegacyText(std::string_view gbkBytes) {
  std::string out;
  out.reserve(gbkBytes.size() * 2 + kTagLength);
  for (const char c : gbkBytes) {
    // Each byte becomes two uppercase digits, so a masked byte of 0x3A is written as "3A". The
    // output is 2n + 9 characters long.
    const auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ kLegacyMask);
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
  out += legacyTag();
  return out;
}

Status convertLegacyItems(JobContext& ctx) {
  Form& form = ctx.form();
  form.setEnabled(ctl::ConvertToText, false);
  form.setText(ctl::GenerateHint, "正在转换旧数据，请稍后");
  removeStaleTemporaries(ctx.runDir() / "gif");
  const auto files = listItems(ctx.runDir() / "gif", kLegacyTextPattern);
  // Counts every listed file, including untagged ones, which are skipped before the hint is
  // updated.
  int i = 0;
  std::vector<std::string> failures;
  for (const auto& file : files) {
    ++i;
    ctx.checkStop();
    const std::string content = readFileBytes(file);
    // A file without our tag holds data we cannot read: keep it rather than lose it.
    if (!legacyTagMatches(content)) continue;
    auto target = file;
    target += "t";  // "<stem>.tx" -> "<stem>.txt"
    // The new file is written before the old one is removed, so a failed write never loses the
    // text.
    if (const Status written = ctx.commitFile(target, unscrambleLegacyText(content)); !written) {
      // The old file stays: it is the only copy of the text.
      failures.push_back("转换失败，原文件已保留：" + written.error());
    } else if (const Status removed = ctx.commitRemoval(file); !removed) {
      failures.push_back("已转换，但旧文件删除失败：" + removed.error());
    }
    form.setText(ctl::GenerateHint, "正在转换：" + std::to_string(i) + "请稍后");
    ctx.waitFor(100ms);
  }
  // The button is re-enabled on both the failure and the success path.
  form.setEnabled(ctl::ConvertToText, true);
  if (!failures.empty()) {
    // Every failure goes to the log; the hint shows the count and the first failure only.
    for (const std::string& failure : failures) ctx.appendLog(failure);
    const std::string text =
        std::to_string(failures.size()) + "个文件转换出错：" + failures.front();
    form.setText(ctl::GenerateHint, text);
    return Status::failure(text);
  }
  form.setText(ctl::GenerateHint, "转换完成，开始生成文章");
  return {};
}

// Turns a failed conversion into a JobFailed carrying its message.
void runLegacyConversion(JobContext& ctx) {
  if (const Status converted = convertLegacyItems(ctx); !converted)
    throw JobFailed(converted.error());
}

}  // namespace quillary
