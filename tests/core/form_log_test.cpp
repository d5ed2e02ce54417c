/*
 * Tests appendLog. With ShowLog on, the entry plus a CRLF blank line is appended to LogBox, unless
 * the box already holds more than 3000 GBK bytes; in that case the box is replaced by the entry
 * alone. With ShowLog off, the box is left unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/form.hpp"
#include "core/memory_form.hpp"

namespace quillary {
namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The limit counts GBK bytes: 1500 Chinese characters are 3000 bytes (4500 in UTF-8).
TEST(AppendLog, AppendsUpTo3000GbkBytesThenStartsOver) {
  struct Case {
    std::string before;
    bool appended;
  };
  // Exactly 3000 bytes still appends and 3001 starts over, whether the bytes come from Chinese
  // characters (two each) or from ASCII.
  const Case cases[] = {
      {"", true},
      {repeat("中", 1500), true},
      {repeat("中", 1500) + "a", false},
      {repeat("a", 3000), true},
      {repeat("a", 3001), false},
  };
  for (const Case& c : cases) {
    MemoryForm form;
    form.setChecked(ctl::ShowLog, true);
    form.setText(ctl::LogBox, c.before);
    appendLog(form, "使用图片：x.gif");
    const std::string expected =
        c.appended ? c.before + "使用图片：x.gif\r\n\r\n" : "使用图片：x.gif\r\n\r\n";
    EXPECT_EQ(form.text(ctl::LogBox), expected) << c.before.size();
  }
}

TEST(AppendLog, WritesNothingWhileShowLogIsOff) {
  MemoryForm form;
  form.setText(ctl::LogBox, "old");
  appendLog(form, "entry");
  EXPECT_EQ(form.text(ctl::LogBox), "old");
}

}  // namespace
}  // namespace quillary
